// Opening a table again: the definitions an open takes from what it kept of
// an earlier open of the same files are the ones the files hold now, after
// a change through another session of this process or by another process;
// and the instructions of opening and closing the tables of a folder through
// a new session are counted under callgrind (the count, not the time).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdben/cursor.h"
#include "tests/support/child_process.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/scale.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace open_reuse {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// What an open shows of a table's definitions.
struct TShape {
  std::vector<std::string> Fields;  // "name:type:length:default"
  std::vector<std::string> Indexes;  // "slot:name:fields:unique"
  int32_t RecordSize = 0;

  bool operator==(const TShape&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TShape& S) {
  Out << "size " << S.RecordSize << " fields";
  for (const auto& f : S.Fields) Out << " " << f;
  Out << " indexes";
  for (const auto& i : S.Indexes) Out << " " << i;
  return Out;
}

TShape ShapeOf(TKSDBCursor& C) {
  TShape s;
  s.RecordSize = C.RecordSize();
  for (int32_t pos = 1; pos <= C.FieldCount(); ++pos) {
    const TKSDBFieldDefinition* f = C.GetFieldDefinitionByPos(pos);
    s.Fields.push_back(f->FieldName + ":" + std::to_string(f->DataType) + ":" + std::to_string(f->Length) + ":" +
                       f->Default);
  }
  for (int32_t slot = 0; slot <= C.IndexCount(); ++slot) {
    const TKSDBIndexDefinition& d = C.GetIndexDefinition(slot);
    std::string fields;
    for (int k = 0; k < d.KeyFieldCount; ++k) fields += std::to_string(d.KeyFields[k]) + ",";
    s.Indexes.push_back(std::to_string(slot) + ":" + d.IndexName + ":" + fields + ":" + (d.KeyUnique ? "u" : "-"));
  }
  return s;
}

TShape OpenShape(TSession& Session, const std::string& Table) {
  TKSDBCursor* c = Session.Open(Table);
  const TShape s = ShapeOf(*c);
  c->Destroy();
  return s;
}

// Name, Code and Points, and Extra fields more (past ten the definitions
// take a second read), with a unique index on Code.
TKSDBTableDefinition Clubbers(int32_t Extra, const std::string& FirstName = "Name") {
  TKSDBTableDefinition d;
  d.FieldDefinitions = {MakeField(1, FirstName, KSDB_TYPE_STRING, 16), MakeField(2, "Code", KSDB_TYPE_INTEGER),
                        MakeField(3, "Points", KSDB_TYPE_INTEGER)};
  for (int32_t i = 0; i < Extra; ++i)
    d.FieldDefinitions.push_back(MakeField(static_cast<uint16_t>(4 + i), "Extra" + std::to_string(i), KSDB_TYPE_INTEGER));
  LayOutFields(d.FieldDefinitions);
  d.IndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
  d.NumberOfIndexes = 1;
  d.IndexDefinitions[1] = MakeIndex("ByCode", d.FieldDefinitions[1], true);
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS] = TKSDBIndexDefinition::FullText();
  return d;
}

void Create(TSession& Session, const std::string& Table, const TKSDBTableDefinition& D) {
  TKSDBTableManager* t = Session.Db().CreateTable(Table, D, false, true, false);
  Session.Db().CloseTable(t, true, false, false, false);
}

void Alter(TSession& Session, const std::string& Table, const TKSDBTableDefinition& D) {
  TKSDBCursor* c = TKSDBCursor::Create(&Session.Db());
  c->SetTableName(Table);
  c->SetExclusive(true);
  try {
    c->AlterTable(D, true, false, false);
  } catch (...) {
    c->Destroy();
    throw;
  }
  c->Destroy();
}

// A change made through another session between two opens of one session
// that stays open: the second open shows the table as the change left it,
// whichever part of the files the change rewrote.
TEST(TableReopenTest, AChangeThroughAnotherSessionIsSeenAtTheNextOpen) {
  struct TCase {
    const char* What;
    int32_t Extra;
    std::function<void(TKSDBTableDefinition&)> Change;
  };
  const std::vector<TCase> cases = {
      // Only the field definitions are written again, the header's length
      // and counts stay.
      {"a default", 0, [](TKSDBTableDefinition& d) { d.FieldDefinitions[2].Default = "7"; }},
      {"a default past ten fields", 9, [](TKSDBTableDefinition& d) { d.FieldDefinitions[11].Default = "5"; }},
      // The index file's definitions are rebuilt.
      {"an index added", 0,
       [](TKSDBTableDefinition& d) {
         d.NumberOfIndexes = 2;
         d.IndexDefinitions[2] = MakeIndex("ByPoints", d.FieldDefinitions[2], false);
       }},
      {"an index made non-unique", 0, [](TKSDBTableDefinition& d) { d.IndexDefinitions[1].KeyUnique = false; }},
      // The table is restructured into new files.
      {"a field added", 0,
       [](TKSDBTableDefinition& d) {
         d.FieldDefinitions.push_back(MakeField(4, "Added", KSDB_TYPE_STRING, 20));
         LayOutFields(d.FieldDefinitions);
       }},
      {"a field renamed", 12, [](TKSDBTableDefinition& d) { d.FieldDefinitions[5].FieldName = "Renamed"; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    TSession reader(dir.path());
    const TKSDBTableDefinition before = Clubbers(c.Extra);
    Create(reader, "Club", before);
    const TShape first = OpenShape(reader, "Club");
    ASSERT_EQ(OpenShape(reader, "Club"), first);

    TKSDBTableDefinition after = before;
    c.Change(after);
    {
      TSession writer(dir.path(), "Writer");
      Alter(writer, "Club", after);
      const TShape altered = OpenShape(writer, "Club");
      ASSERT_NE(altered, first);
      EXPECT_EQ(OpenShape(reader, "Club"), altered);
    }
    // A new session sees the same.
    TSession later(dir.path(), "Later");
    EXPECT_EQ(OpenShape(later, "Club"), OpenShape(reader, "Club"));
  }
}

// A table deleted and made again under its name, with files of the same
// lengths: the open decodes the new definitions.
TEST(TableReopenTest, ATableMadeAgainUnderItsNameIsSeenAsMadeAgain) {
  TempDir dir;
  TSession reader(dir.path());
  Create(reader, "Club", Clubbers(2));
  const TShape first = OpenShape(reader, "Club");
  {
    TSession writer(dir.path(), "Writer");
    writer.Db().DeleteTable("Club");
    Create(writer, "Club", Clubbers(2, "Other"));
  }
  const TShape again = OpenShape(reader, "Club");
  EXPECT_NE(again, first);
  EXPECT_EQ(again.Fields[0], "Other:" + std::to_string(KSDB_TYPE_STRING) + ":16:");
}

// args: folder, what to do to the Club table ("made-again" or "default").
KS_CHILD(open_reuse_changer) {
  try {
    TSession session(args.at(0), "Changer");
    if (args.at(1) == "made-again") {
      session.Db().DeleteTable("Club");
      Create(session, "Club", Clubbers(2, "Other"));
    } else {
      TKSDBTableDefinition d = Clubbers(2);
      d.FieldDefinitions[3].Default = "42";
      Alter(session, "Club", d);
    }
    ChildWriteLine("done");
  } catch (const std::exception& e) {
    ChildWriteLine(std::string("failed ") + e.what());
  }
  return 0;
}

// Another process changes the table between two opens of this process's
// session, which keeps its database open.
TEST(TableReopenTest, AChangeByAnotherProcessIsSeenAtTheNextOpen) {
  for (const std::string what : {"made-again", "default"}) {
    SCOPED_TRACE(what);
    TempDir dir;
    TSession reader(dir.path());
    Create(reader, "Club", Clubbers(2));
    const TShape first = OpenShape(reader, "Club");
    ASSERT_EQ(OpenShape(reader, "Club"), first);
    {
      ChildProcess child("open_reuse_changer", {dir.path(), what});
      ASSERT_EQ(child.ReadLine(), "done");
      EXPECT_EQ(child.Wait(), 0);
    }
    const TShape again = OpenShape(reader, "Club");
    ASSERT_NE(again, first);
    if (what == "made-again") {
      EXPECT_EQ(again.Fields[0], "Other:" + std::to_string(KSDB_TYPE_STRING) + ":16:");
    } else {
      EXPECT_EQ(again.Fields[3], "Extra0:" + std::to_string(KSDB_TYPE_INTEGER) + ":0:42");
    }
    TSession fresh(dir.path(), "Fresh");
    EXPECT_EQ(OpenShape(fresh, "Club"), again);
  }
}

// --- The instruction count.

constexpr int kCountedTables = 20;
constexpr const char* kCountFolder = "KS_OPEN_COUNT_FOLDER";

std::string TableName(int I) { return "T" + std::to_string(I); }

// The tables of a folder opened through a new session and closed again, as
// the program's start and stop do.
void OpenAll(const std::string& Folder) {
  TSession session(Folder, "Many");
  std::vector<TKSDBCursor*> cursors;
  for (int i = 0; i < kCountedTables; ++i) cursors.push_back(session.Open(TableName(i)));
  for (TKSDBCursor* c : cursors) {
    c->CloseCursor();
    c->Destroy();
  }
}

// Callgrind collects only inside the one of these its run names: the first
// opens of the tables in the process, and the next ones.
[[gnu::noinline]] void CountedFirstOpens(const std::string& Folder) { OpenAll(Folder); }
[[gnu::noinline]] void CountedLaterOpens(const std::string& Folder) { OpenAll(Folder); }

bool ValgrindAvailable() { return std::system("valgrind --version > /dev/null 2>&1") == 0; }

// The instructions of the function Counted (either of the two above) in a
// run of this test program over the tables of Folder.
int64_t InstructionsOf(const std::string& Folder, const std::string& Counted) {
  const std::string out = Folder + "/callgrind." + Counted + ".out";
  std::ostringstream command;
  command << "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT " << kCountFolder << "='" << Folder
          << "' valgrind --tool=callgrind --collect-atstart=no"
          << " --toggle-collect='*" << Counted << "*' --callgrind-out-file='" << out << "'"
          << " /proc/" << getpid() << "/exe --gtest_filter=OpenInstructionCountTest.* > '" << Folder
          << "/valgrind.log' 2>&1";
  if (std::system(command.str().c_str()) != 0) return -1;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
      return std::stoll(line.substr(line.find(':') + 1));
  }
  return -1;
}

// The second round of opens in a process finds the definitions it decoded
// and checked in the first, and neither decodes nor checks them again.
TEST(OpenInstructionCountTest, TablesOpenedAgainInTheProcessTakeTheirCheckedDefinitions) {
  if (const char* folder = std::getenv(kCountFolder)) {
    // The run under callgrind: the engine starts before the count, in a
    // session that opens no table.
    { TSession start(folder, "Start"); }
    CountedFirstOpens(folder);
    CountedLaterOpens(folder);
    return;
  }
#ifdef KSTEST_UNDER_SANITIZER
  GTEST_SKIP() << "callgrind does not run the sanitizers' build";
#endif
  if (!ValgrindAvailable()) GTEST_SKIP() << "valgrind is not installed";
  TempDir dir;
  {
    TSession session(dir.path());
    for (int i = 0; i < kCountedTables; ++i) {
      TKSDBTableDefinition d;
      d.FieldDefinitions = {MakeField(1, "ID", KSDB_TYPE_INTEGER, 0, KSDB_SUBTYPE_AUTOINC),
                            MakeField(2, "Name", KSDB_TYPE_STRING, 40), MakeField(3, "Created", KSDB_TYPE_TIMESTAMP),
                            MakeField(4, "Notes", KSDB_TYPE_STRING, 80)};
      LayOutFields(d.FieldDefinitions);
      d.IndexDefinitions[0] = MakeIndex("", d.FieldDefinitions[0], true);
      d.NumberOfIndexes = 1;
      d.IndexDefinitions[1] = MakeIndex("ByName", d.FieldDefinitions[1], false);
      d.IndexDefinitions[KSDB_TEXT_INDEX_POS] = TKSDBIndexDefinition::FullText();
      Create(session, TableName(i), d);
    }
  }
  // The tables are entered in the lock file here, so that both counted
  // rounds find them there.
  OpenAll(dir.path());
  // The folder settles first, as the program's start finds it: a folder
  // changed in the last two seconds is listed again at every open.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const int64_t first = InstructionsOf(dir.path(), "CountedFirstOpens");
  const int64_t later = InstructionsOf(dir.path(), "CountedLaterOpens");
  ASSERT_GT(first, 0);
  ASSERT_GT(later, 0);
  const double perFirst = static_cast<double>(first) / kCountedTables;
  const double perLater = static_cast<double>(later) / kCountedTables;
  std::cout << "[ count ] " << perFirst << " instructions a table opened and closed first, " << perLater
            << " again\n";
  // The checks and the decoding of four fields and two indexes cost some
  // seven thousand instructions an open, a tenth of it.
  EXPECT_LT(perLater, 0.96 * perFirst) << perFirst << " first, " << perLater << " again";
  // An open and close again costs some 92,000 instructions here; a table
  // that decodes and checks its definitions anew, looks its files up one
  // name comparison at a time and makes three record sets a cursor costs
  // more than the bound.
  EXPECT_LT(perLater, 100000.0);
}

}  // namespace
}  // namespace open_reuse
}  // namespace kstest
