// The table maintenance, import/export and transaction statements over real
// tables: what each reports, what it leaves on disk, the damage VERIFY TABLE
// raises, and that a failing import or a rolled-back transaction leaves the
// rows as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/table_manager.h"
#include "tests/engine/sql/statements/statement_fixture.h"

namespace kstest::sql {
namespace {

using namespace ksdb;

class Maintenance : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(10), f BOOLEAN, PRIMARY KEY (a))");
    Append("t", {{{"a", 1}, {"b", "Ann"}, {"f", true}}, {{"a", 2}, {"b", "Ben"}, {"f", false}}, {{"a", 3}}});
  }

  void WriteText(const std::string& Name, const std::string& Text) {
    std::ofstream out(dir.File(Name), std::ios::binary);
    out << Text;
  }

  bool HasBackups() const {
    std::vector<std::string> files = Files();
    return std::any_of(files.begin(), files.end(), [](const std::string& f) {
      std::string ext = std::filesystem::path(f).extension().string();
      return ext != ".dat" && ext != ".idx" && ext != ".blb";
    });
  }
};

TEST_F(Maintenance, EmptyDropAndRename) {
  // Every execution reaches the engine's SQL trigger with its kind, its
  // text and the rows it affected.
  std::vector<std::string> fired;
  KSDBGetEngineManager()->OnSQLTrigger = [&](TKSDBSessionManager*, TKSDBSessionDatabase*, uint8_t kind,
                                             const std::string& sql, double, int32_t rows) {
    fired.push_back(std::to_string(kind) + " " + sql + " " + std::to_string(rows));
  };
  EXPECT_EQ(Run("EMPTY TABLE t"), 3);
  KSDBGetEngineManager()->OnSQLTrigger = nullptr;
  EXPECT_EQ(fired, (std::vector<std::string>{"7 EMPTY TABLE t 3"}));
  EXPECT_TRUE(Rows("t").empty());
  Run("RENAME TABLE t TO u");
  EXPECT_EQ(Files(), (std::vector<std::string>{"u.dat", "u.idx"}));
  Run("DROP TABLE IF EXISTS t");
  EXPECT_EQ(Fails("DROP TABLE t").Code, KSDB_OSENOENT);
  Run("EMPTY TABLE IF EXISTS t");
  Run("DROP TABLE u");
  EXPECT_TRUE(Files().empty());
}

TEST_F(Maintenance, OptimizeWithoutBackupsLeavesNone) {
  EXPECT_EQ(Run("OPTIMIZE TABLE t NOBACKUP"), 3);
  EXPECT_FALSE(HasBackups());
  Run("OPTIMIZE TABLE t");
  EXPECT_TRUE(HasBackups());
}

TEST_F(Maintenance, ExportAndImportRoundTripATable) {
  const std::string file = dir.File("t.txt");
  EXPECT_EQ(Run("EXPORT TABLE t TO \"" + file + "\" WITH HEADERS"), 3);
  EXPECT_EQ(ReadFile(file).substr(0, 7), "a,b,f\r\n");
  Run("CREATE TABLE copy (a INTEGER, b VARCHAR(10), f BOOLEAN, PRIMARY KEY (a))");
  // With headers the file names the columns: a COLUMNS list is not used.
  EXPECT_EQ(Run("IMPORT TABLE copy FROM \"" + file + "\" WITH HEADERS COLUMNS (a)"), 3);
  EXPECT_EQ(Rows("copy"), Rows("t"));
  // An unknown column of an export list is the cursor's error.
  EXPECT_EQ(Fails("EXPORT TABLE t TO \"" + file + "\" COLUMNS (a, nope)").Code, KSDB_OUTOFRANGE);
}

TEST_F(Maintenance, AnImportFailingOnItsFiveHundredthLineKeepsTheRows) {
  std::string text = "a,b,f\r\n";
  for (int i = 0; i < 498; ++i) text += std::to_string(100 + i) + ",x,True\r\n";
  text += "oops,x,True\r\n601,y,False\r\n";
  WriteText("bad.txt", text);
  auto before = Rows("t");
  TSqlError e = Fails("IMPORT TABLE t FROM \"" + dir.File("bad.txt") + "\" WITH HEADERS");
  EXPECT_EQ(e.Code, KSDB_IMPORTERROR);
  EXPECT_EQ(e.Line, 500) << e.Message;
  EXPECT_EQ(Rows("t"), before);
  EXPECT_FALSE(Db().InTransaction());
}

TEST_F(Maintenance, AnImportErrorPastTheFirstChunkNamesItsLineInTheFile) {
  // The file is read in chunks; the line of an error counts from the file's
  // start, not the chunk's.
  std::string text = "a,b,f\r\n";
  for (int i = 0; i < 12000; ++i) text += std::to_string(1000 + i) + ",x,True\r\n";
  text += "oops,x,True\r\n";
  ASSERT_GT(text.size(), 128u * 1024u);
  WriteText("big.txt", text);
  TSqlError e = Fails("IMPORT TABLE t FROM \"" + dir.File("big.txt") + "\" WITH HEADERS");
  EXPECT_EQ(e.Code, KSDB_IMPORTERROR);
  EXPECT_EQ(e.Line, 12002) << e.Message;
}

TEST_F(Maintenance, TransactionStatements) {
  const std::string name = Db().ProperDatabaseName();
  Run("START TRANSACTION WITH t");
  EXPECT_EQ(Fails("START TRANSACTION").Message,
            "SQL execution error - Transaction already in progress for " + name + " database");
  auto before = Rows("t");
  Append("t", {{{"a", 9}, {"b", "Cy"}}});
  Run("ROLLBACK WORK");
  EXPECT_EQ(Rows("t"), before);
  EXPECT_EQ(Fails("COMMIT").Message, "SQL execution error - No transaction in progress for " + name + " database");
  EXPECT_EQ(Fails("ROLLBACK").Message, "SQL execution error - No transaction in progress for " + name + " database");
  Run("START TRANSACTION");
  Append("t", {{{"a", 9}, {"b", "Cy"}}});
  Run("COMMIT WORK FLUSH");
  EXPECT_EQ(Rows("t").size(), 4u);
}

TEST_F(Maintenance, EmptyInsideATransactionCommitsItFirst) {
  Run("CREATE TABLE u (a INTEGER)");
  Run("START TRANSACTION");
  Append("u", {{{"a", 1}}});
  Run("EMPTY TABLE t");
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(Fails("ROLLBACK").Code, KSDB_SQLEXEC);
  EXPECT_EQ(Rows("u").size(), 1u);
}

// VERIFY TABLE over tables damaged in one place each.
class Verify : public Maintenance {
 protected:
  // A table with a memo long enough for a chain of BLOB blocks and a key
  // stored as it is written.
  void MakeClub(const std::string& Table) {
    Run("CREATE TABLE " + Table + " (Name VARCHAR(20), Notes MEMO, PRIMARY KEY (Name))");
    TKSDBCursor* c = session->Open(Table);
    std::vector<uint8_t> record(c->RecordSize());
    for (const auto& [name, notes] : {std::pair<std::string, std::string>{"Zebediah", std::string(700, 'q')},
                                      {"Benedict", "short"}}) {
      c->InitRecord(record.data());
      c->PutField(1, record.data(), name.c_str());
      int32_t size = 0;
      c->OpenBlob(2, record.data(), KSDB_BLOB_READWRITE, false, false, size);
      c->PutBlob(2, record.data(), 0, notes.data(), static_cast<int32_t>(notes.size()));
      c->AppendRecord(record.data());
      c->FreeBlob(2, record.data(), false, false);
    }
    c->Destroy();
  }

  // Replaces the first From in the file with To.
  void Patch(const std::string& File, const std::string& From, const std::string& To) {
    std::string bytes = ReadFile(dir.File(File));
    size_t at = bytes.find(From);
    ASSERT_NE(at, std::string::npos) << From;
    bytes.replace(at, To.size(), To);
    WriteText(File, bytes);
  }

  // The log lines of VERIFY TABLE and its error (0 when it raised none).
  std::pair<std::vector<std::string>, uint16_t> RunVerify(const std::string& Table) {
    std::vector<std::string> lines;
    TKSDBStatementManager& s = NewStatement();
    s.FOnLog = [&](const std::string& line) { lines.push_back(line); };
    uint16_t code = 0;
    try {
      s.PrepareStatement("VERIFY TABLE " + Table);
      TKSDBCursor* result = nullptr;
      s.ExecuteStatement(result);
    } catch (const EKSDBEngineError& e) {
      code = e.ErrorCode();
    }
    s.FOnLog = nullptr;
    return {lines, code};
  }
};

TEST_F(Verify, EachKindOfDamageRaisesItsErrorAfterItsLogLines) {
  MakeClub("sound");
  auto [soundLines, soundCode] = RunVerify("sound");
  EXPECT_EQ(soundCode, 0);
  ASSERT_EQ(soundLines.size(), 2u);  // started, completed
  EXPECT_EQ(soundLines[0].rfind("Verification of table ", 0), 0u);

  struct TCase {
    const char* Table;
    std::function<void()> Damage;
    uint16_t Code;
  };
  const std::vector<TCase> cases = {
      {"header",
       [&] {
         TKSDBTableManager* t = Db().OpenTable("header", "header", true, false, false, false, false, false);
         t->SetRecordCount(9);
         t->FlushBuffers(true, true, true, true, false);
         Db().CloseTable(t, true, false, false, false);
       },
       KSDB_HEADERCORRUPT},
      {"record", [&] { Patch("record.dat", "Benedict", "benedict"); }, KSDB_FILECORRUPT},
      {"chain",
       [&] {
         // The chain's first block: 18 header bytes before the value, the
         // next block's number at byte 4 of them, now past the file.
         std::string bytes = ReadFile(dir.File("chain.blb"));
         size_t at = bytes.find(std::string(40, 'q'));
         ASSERT_NE(at, std::string::npos);
         int32_t next = 0x7fffff00;
         std::memcpy(&bytes[at - 18 + 4], &next, 4);
         WriteText("chain.blb", bytes);
       },
       KSDB_MEMOCORRUPT},
      {"keys", [&] { Patch("keys.idx", "Zebediah", "Zebediax"); }, KSDB_INDEXCORRUPT},
  };
  for (const TCase& c : cases) dir.MarkDamaged(c.Table);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Table);
    MakeClub(c.Table);
    c.Damage();
    auto [lines, code] = RunVerify(c.Table);
    EXPECT_EQ(code, c.Code);
    // Started, the findings, completed: every finding reached the log.
    EXPECT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back().rfind("Verification of table ", 0), 0u);
  }
}

// The database utilities verify and then optimize every table of the
// program; a sound database raises nothing and keeps no backup files.
TEST(DatabaseUtilities, VerifyThenOptimizeEveryTable) {
  TempDir dir;
  tables::TSession session(dir.path());
  TKSDBDatabaseManager& db = session.Db();
  auto run = [&](const std::string& sql) {
    TKSDBStatementManager* s = TKSDBStatementManager::Create(&db);
    s->PrepareStatement(sql);
    TKSDBCursor* result = nullptr;
    s->ExecuteStatement(result);
    s->Destroy();
  };
  for (const TScriptStatement& s : SplitScript(ReadFile(SchemaScriptPath()))) run(s.Text);
  std::vector<std::string> names;
  db.ListTableNames(names);
  ASSERT_EQ(names.size(), 88u);
  for (const std::string& name : names) run("VERIFY TABLE \"" + name + "\"");
  for (const std::string& name : names) run("OPTIMIZE TABLE \"" + name + "\" NOBACKUP");
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string ext = e.path().extension().string();
    EXPECT_TRUE(ext == ".dat" || ext == ".idx" || ext == ".blb" || ext == ".lck") << e.path();
  }
}

}  // namespace
}  // namespace kstest::sql
