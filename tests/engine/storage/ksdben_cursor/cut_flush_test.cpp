// Commits cut short.  A process killed at any write of a commit, or a disk
// that refuses to grow, leaves every table of the commit as it was before or
// as the commit left it, over all its tables: never a mix, never a record
// twice, never a deleted record back, never a memo that cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/ksdben/table_repair.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/child_process.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

struct TState {
  int32_t Points = 0;
  std::string Note;
  bool operator==(const TState&) const = default;
};
// Code -> every record with that code, in physical order.
using TTable = std::map<int32_t, std::vector<TState>>;

void PrintTo(const TState& s, std::ostream* os) { *os << "[" << s.Points << ", memo of " << s.Note.size() << "]"; }

class TRepairLines : public TKSDBRepairLog {
 public:
  void LogMessage(const std::string& Message) override { Text += Message + "\n"; }
  std::string Text;
};

constexpr uint16_t kNotes = 4;

TTableOptions WithNotes() {
  TTableOptions options;
  options.ExtraFields = {MakeField(kNotes, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
  return options;
}

void SetNote(TKSDBCursor& c, std::vector<uint8_t>& r, const std::string& note) {
  int32_t size = 0;
  c.OpenBlob(kNotes, r.data(), KSDB_BLOB_READWRITE, false, false, size);
  c.TruncateBlob(kNotes, r.data(), 0);
  c.PutBlob(kNotes, r.data(), 0, note.data(), static_cast<int32_t>(note.size()));
}

void FreeNote(TKSDBCursor& c, std::vector<uint8_t>& r) {
  if (c.ValidBlobHandle(kNotes, r.data())) c.FreeBlob(kNotes, r.data(), false, false);
}

// A note long enough to take a few blocks, different for each version.
std::string Note(int32_t code, int32_t version) {
  return std::string(static_cast<size_t>(300 + 97 * ((code + version) % 5)), static_cast<char>('a' + version)) +
         std::to_string(code);
}

void Append(TKSDBCursor& c, int32_t code, int32_t points, const std::string& note) {
  std::vector<uint8_t> r = ClubRecord(c, {"N" + std::to_string(code), code, points});
  if (!note.empty()) SetNote(c, r, note);
  c.AppendRecord(r.data());
  FreeNote(c, r);
}

void Modify(TKSDBCursor& c, int32_t code, int32_t points, const std::optional<std::string>& note) {
  std::vector<uint8_t> r;
  if (!FindCode(c, code, r)) throw std::runtime_error("no record " + std::to_string(code));
  ASSERT_EQ(c.GetCurrentRecord(r.data(), true), 0);
  c.PutField(3, r.data(), &points);
  if (note) SetNote(c, r, *note);
  c.ModifyRecord(r.data());
  FreeNote(c, r);
}

void Delete(TKSDBCursor& c, int32_t code) {
  std::vector<uint8_t> r;
  if (!FindCode(c, code, r)) throw std::runtime_error("no record " + std::to_string(code));
  c.DeleteRecord(r.data());
}

// Every record in physical order: a record that no index finds is counted
// too, and a record twice shows twice.
TTable ReadTable(TKSDBCursor& c) {
  TTable table;
  ForEachRecord(c, "", [&](uint8_t* r) {
    const TClubber m = ReadClubber(c, r);
    table[m.Code].push_back({m.Points, ReadMemo(c, kNotes, r)});
  });
  return table;
}

// --- A process killed at every write of a commit ---------------------------------------
//
// The commit runs in a child that dies at its Nth write (after writing all of
// it, or its first half), for every N up to the commit's last write.  A
// process that had both tables open before, and a fresh one, then find both
// tables exactly as before or both exactly as after, verification reports
// nothing, no open refuses the tables, and no journal is left.

using TTables = std::map<std::string, TTable>;

struct TChange {
  std::string Table;
  char Kind;  // 'a'ppend, 'm'odify, 'd'elete
  int32_t Code;
  int32_t Points = 0;
  std::optional<std::string> Memo{};
};

struct TKillCase {
  const char* Name;
  bool Transaction;
  std::vector<TChange> Changes;
};

// Enough records that the transaction's appends split an index page of the
// small pages these tables have.
constexpr int32_t kBeforeRecords = 88;

const std::vector<TKillCase>& KillCases() {
  static const std::vector<TKillCase> cases = [] {
    std::vector<TKillCase> list;
    TKillCase transaction{"Transaction", true, {}};
    for (int32_t code = 101; code <= 105; ++code) {
      transaction.Changes.push_back({"Club", 'a', code, code, Note(code, 1)});
    }
    transaction.Changes.push_back({"Club", 'm', 1, 11, Note(1, 2) + std::string(900, 'g')});
    transaction.Changes.push_back({"Club", 'm', 2, 21, std::string("short")});
    transaction.Changes.push_back({"Team", 'm', 3, 31, std::nullopt});
    transaction.Changes.push_back({"Club", 'd', 4});
    transaction.Changes.push_back({"Team", 'd', 5});
    transaction.Changes.push_back({"Team", 'a', 106, 106, Note(106, 1)});
    list.push_back(transaction);
    list.push_back({"AppendWithMemo", false, {{"Club", 'a', 110, 110, Note(110, 3)}}});
    list.push_back({"Delete", false, {{"Club", 'd', 7}}});
    return list;
  }();
  return cases;
}

TTableOptions KillTableOptions() {
  TTableOptions options = WithNotes();
  options.IndexPageSize = 1024;
  return options;
}

TTables BeforeState() {
  TTables t;
  for (const char* table : {"Club", "Team"}) {
    for (int32_t code = 1; code <= kBeforeRecords; ++code) t[table][code] = {{code * 10, code % 6 == 0 ? "" : Note(code, 0)}};
  }
  return t;
}

TTables AfterState(const TKillCase& Case) {
  TTables t = BeforeState();
  for (const TChange& change : Case.Changes) {
    TTable& table = t[change.Table];
    if (change.Kind == 'd') {
      table.erase(change.Code);
    } else if (change.Kind == 'a') {
      table[change.Code] = {{change.Points, change.Memo.value_or("")}};
    } else {
      TState& s = table[change.Code].front();
      s.Points = change.Points;
      if (change.Memo) s.Note = *change.Memo;
    }
  }
  return t;
}

void MakeKillTables(const std::string& Folder) {
  TSession s(Folder);
  for (const char* table : {"Club", "Team"}) {
    CreateClubTable(s.Db(), table, KillTableOptions());
    TKSDBCursor* c = s.Open(table);
    for (int32_t code = 1; code <= kBeforeRecords; ++code) Append(*c, code, code * 10, code % 6 == 0 ? "" : Note(code, 0));
    c->Destroy();
  }
}

void RunChanges(TKSDBDatabaseManager& Db, std::map<std::string, TKSDBCursor*>& Cursors, const TKillCase& Case,
                bool Flush) {
  if (Case.Transaction) Db.StartTransaction(false);
  for (const TChange& change : Case.Changes) {
    TKSDBCursor& c = *Cursors.at(change.Table);
    if (change.Kind == 'a') Append(c, change.Code, change.Points, change.Memo.value_or(""));
    if (change.Kind == 'm') Modify(c, change.Code, change.Points, change.Memo);
    if (change.Kind == 'd') Delete(c, change.Code);
  }
  if (Case.Transaction) Db.CommitTransaction(Flush, true, false);
}

// The codes whose records differ, table by table.
std::string Difference(const TTables& A, const TTables& B) {
  std::string text;
  for (const char* table : {"Club", "Team"}) {
    const TTable& a = A.count(table) > 0 ? A.at(table) : TTable{};
    const TTable& b = B.count(table) > 0 ? B.at(table) : TTable{};
    std::map<int32_t, bool> codes;
    for (const auto& [code, r] : a) codes[code] = true;
    for (const auto& [code, r] : b) codes[code] = true;
    for (const auto& [code, unused] : codes) {
      auto ia = a.find(code);
      auto ib = b.find(code);
      const std::vector<TState> ra = ia == a.end() ? std::vector<TState>{} : ia->second;
      const std::vector<TState> rb = ib == b.end() ? std::vector<TState>{} : ib->second;
      if (ra == rb) continue;
      text += std::string(table) + " " + std::to_string(code) + ": " + ::testing::PrintToString(ra) + " / " +
              ::testing::PrintToString(rb) + "\n";
    }
  }
  return text;
}

// The repair log without its opening and closing lines.
std::string Findings(const std::string& Log) {
  std::string found;
  size_t at = 0;
  while (at < Log.size()) {
    const size_t end = Log.find('\n', at);
    const std::string line = Log.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    if (line.find("Verification of table") != 0) found += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return found;
}

TTables ReadTables(std::map<std::string, TKSDBCursor*>& Cursors, uint16_t& Code) {
  TTables t;
  Code = EngineErrorOf([&] {
    for (auto& [name, cursor] : Cursors) t[name] = ReadTable(*cursor);
  });
  return t;
}

std::vector<std::string> JournalFiles(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Folder)) {
    if (e.path().extension() == ".jnl") names.push_back(e.path().filename().string());
  }
  return names;
}

// args: folder, case, n, half, flush.  Makes the case's commit, dying at
// write n (none when 0); reports the writes the commit made.
KS_CHILD(kill_commit_child) {
  TSession s(args.at(0));
  const TKillCase& killCase = KillCases().at(std::stoul(args.at(1)));
  const int64_t n = std::stoll(args.at(2));
  const bool flush = args.at(4) == "1";
  s.Session().SetForceBufferFlush(flush);
  std::map<std::string, TKSDBCursor*> cursors = {{"Club", s.Open("Club")}, {"Team", s.Open("Team")}};
  KSDBDisarmFileFaults();
  KSDBArmKillAtWrite(n, args.at(3) == "1");
  const uint16_t code = EngineErrorOf([&] { RunChanges(s.Db(), cursors, killCase, flush); });
  const int64_t writes = KSDBFileFaultCalls(fkWrite);
  KSDBArmKillAtWrite(0, false);
  ChildWriteLine(std::to_string(code) + " " + std::to_string(writes));
  std::_Exit(0);
}

struct TKillParam {
  size_t Case;
  bool Flush;
  bool Half;
};

class KilledCommit : public ::testing::TestWithParam<TKillParam> {};

TEST_P(KilledCommit, EveryKillLeavesBothTablesBeforeOrAfter) {
  const TKillParam p = GetParam();
  const TKillCase& killCase = KillCases().at(p.Case);
  TempDir templateDir;
  MakeKillTables(templateDir.path());
  const TTables before = BeforeState();
  const TTables after = AfterState(killCase);
  int64_t writes = 0;
  for (int64_t n = 0; n == 0 || n <= writes; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
    TempDir dir;
    for (const auto& e : std::filesystem::directory_iterator(templateDir.path())) {
      std::filesystem::copy_file(e.path(), std::filesystem::path(dir.path()) / e.path().filename());
    }
    TSession survivor(dir.path());
    // Every read of the survivor looks at the stamps, not only its misses.
    survivor.Session().SetStrictChangeDetection(true);
    std::map<std::string, TKSDBCursor*> held = {{"Club", survivor.Open("Club")}, {"Team", survivor.Open("Team")}};
    uint16_t code = 0;
    ASSERT_EQ(ReadTables(held, code), before);
    const int32_t pagesBefore = held.at("Club")->PhysicalPagesUsed();
    {
      ChildProcess child("kill_commit_child", {dir.path(), std::to_string(p.Case), std::to_string(n),
                                               p.Half ? "1" : "0", p.Flush ? "1" : "0"});
      if (n == 0) {
        const std::string line = child.ReadLine();
        ASSERT_EQ(line.substr(0, 2), "0 ") << line;
        writes = std::stoll(line.substr(2));
        ASSERT_EQ(child.Wait(), 0);
        ASSERT_GT(writes, 2);
      } else {
        ASSERT_EQ(child.Wait(), KSDB_KILLED_EXIT);
      }
    }
    const TTables seen = ReadTables(held, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(seen == before || seen == after)
        << "as the process that had them open finds them, against before:\n"
        << Difference(seen, before) << "against after:\n"
        << Difference(seen, after);
    if (n == 0) {
      EXPECT_EQ(Difference(seen, after), "");
    }
    // The transaction's appends split an index page.
    if (n == 0 && killCase.Transaction) {
      EXPECT_GT(held.at("Club")->PhysicalPagesUsed(), pagesBefore);
    }
    for (auto& [name, cursor] : held) cursor->Destroy();
    {
      TSession fresh(dir.path());
      std::map<std::string, TKSDBCursor*> opened;
      code = EngineErrorOf([&] { opened = {{"Club", fresh.Open("Club")}, {"Team", fresh.Open("Team")}}; });
      ASSERT_EQ(code, 0);
      const TTables found = ReadTables(opened, code);
      EXPECT_EQ(code, 0);
      EXPECT_EQ(Difference(found, seen), "") << "fresh process / the process that had them open";
      for (auto& [name, cursor] : opened) cursor->Destroy();
      EXPECT_EQ(JournalFiles(dir.path()), std::vector<std::string>{});
      for (const char* table : {"Club", "Team"}) {
        TRepairLines verify;
        EXPECT_TRUE(KSDBRepairTable(fresh.Db(), table, {.VerifyOnly = true}, &verify)) << table << "\n" << verify.Text;
        EXPECT_EQ(Findings(verify.Text), "") << table;
      }
    }
    if (HasFailure()) return;
  }
}

std::vector<TKillParam> KillParams() {
  std::vector<TKillParam> params;
  for (size_t c = 0; c < KillCases().size(); ++c) {
    for (bool flush : {false, true}) {
      for (bool half : {false, true}) params.push_back({c, flush, half});
    }
  }
  return params;
}

INSTANTIATE_TEST_SUITE_P(Kill, KilledCommit, ::testing::ValuesIn(KillParams()),
                         [](const ::testing::TestParamInfo<TKillParam>& info) {
                           return std::string(KillCases().at(info.param.Case).Name) +
                                  (info.param.Flush ? "_ToDisk" : "_ToSystem") +
                                  (info.param.Half ? "_HalfWrite" : "_WholeWrite");
                         });

// A full disk refuses every write that would make a file longer.  A post
// that raises then has not taken effect, neither for this process nor in
// the files, and one that succeeds is there whole; a refused post leaves
// nothing behind for the next one to write.
TEST(FullDisk, APostThatRaisesHasNotTakenEffect) {
  TempDir dir;
  {
    TSession s(dir.path());
    CreateClubTable(s.Db(), "Club", WithNotes());
    TKSDBCursor* c = s.Open("Club");
    for (int32_t code = 1; code <= 6; ++code) Append(*c, code, code, Note(code, 0));
    c->Destroy();
  }
  TTable model;
  for (int32_t code = 1; code <= 6; ++code) model[code] = {{code, Note(code, 0)}};
  int failed = 0;
  int done = 0;
  {
    TSession s(dir.path());
    TKSDBCursor* c = s.Open("Club");
    // The journal keeps its length from one commit to the next: once one
    // commit made it, the posts that fit in it need no more room for it.
    Append(*c, 99, 99, Note(99, 9) + std::string(6000, 'w'));
    Delete(*c, 99);
    KSDBDisarmFileFaults();
    KSDBArmFileFault(fkGrow, 1, true, ENOSPC);
    struct TStep {
      std::function<void()> Post;
      std::function<void()> Effect;
    } steps[] = {
        {[&] { Append(*c, 7, 7, ""); }, [&] { model[7] = {{7, ""}}; }},
        {[&] { Delete(*c, 2); }, [&] { model.erase(2); }},
        {[&] { Modify(*c, 3, 33, std::nullopt); }, [&] { model[3] = {{33, Note(3, 0)}}; }},
        {[&] { Modify(*c, 4, 44, Note(4, 1) + std::string(3000, 'q')); },
         [&] { model[4] = {{44, Note(4, 1) + std::string(3000, 'q')}}; }},
        {[&] { Append(*c, 8, 8, Note(8, 2)); }, [&] { model[8] = {{8, Note(8, 2)}}; }},
        {[&] { Delete(*c, 5); }, [&] { model.erase(5); }},
        {[&] { Modify(*c, 6, 66, std::string("s")); }, [&] { model[6] = {{66, "s"}}; }},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
      const uint16_t code = EngineErrorOf(steps[i].Post);
      if (code == 0) {
        steps[i].Effect();
        ++done;
      } else {
        EXPECT_EQ(code, KSDB_WRITEERR) << "step " << i;
        c->CancelRecord();
        c->FreeAllBlobs(true, false);
        ++failed;
      }
      TTable seen;
      EXPECT_EQ(EngineErrorOf([&] { seen = ReadTable(*c); }), 0) << "step " << i;
      EXPECT_EQ(seen, model) << "step " << i << (code == 0 ? " done" : " refused");
    }
    KSDBDisarmFileFaults();
    c->Destroy();
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(done, 0);
  TSession s(dir.path());
  TRepairLines verify;
  EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
  TKSDBCursor* c = s.Open("Club");
  EXPECT_EQ(ReadTable(*c), model);
  c->Destroy();
}

// --- Failing calls --------------------------------------------------------------------
//
// Every Nth read, write or sync fails, once or from then on, in posts and
// in a transaction over two tables: a step that raises leaves its tables as
// they were, one reported done is there, no lock stays held (another
// session writes at once), and once the disk is back the same session posts
// again.

struct TFaultStep {
  std::function<void(TKSDBDatabaseManager&, TKSDBCursor&, TKSDBCursor&)> Run;
  std::function<void(TTables&)> Effect;
};

std::vector<TFaultStep> FaultSteps() {
  auto append = [](const char* table, int32_t code, std::string note) {
    return TFaultStep{[=](TKSDBDatabaseManager&, TKSDBCursor& club, TKSDBCursor& team) {
                        Append(std::string(table) == "Club" ? club : team, code, code, note);
                      },
                      [=](TTables& t) { t[table][code] = {{code, note}}; }};
  };
  std::vector<TFaultStep> steps;
  steps.push_back(append("Club", 201, Note(201, 1)));
  steps.push_back({[](TKSDBDatabaseManager&, TKSDBCursor& club, TKSDBCursor&) {
                     Modify(club, 1, 12, Note(1, 3) + std::string(1200, 'p'));
                   },
                   [](TTables& t) { t["Club"][1] = {{12, Note(1, 3) + std::string(1200, 'p')}}; }});
  steps.push_back({[](TKSDBDatabaseManager&, TKSDBCursor& club, TKSDBCursor&) { Delete(club, 2); },
                   [](TTables& t) { t["Club"].erase(2); }});
  steps.push_back({[](TKSDBDatabaseManager& db, TKSDBCursor& club, TKSDBCursor& team) {
                     db.StartTransaction(false);
                     try {
                       Append(club, 202, 202, Note(202, 2));
                       Modify(team, 3, 33, std::string("t"));
                       Delete(team, 4);
                       db.CommitTransaction(false, true, false);
                     } catch (...) {
                       try {
                         db.RollbackTransaction(false);
                       } catch (...) {
                       }
                       throw;
                     }
                   },
                   [](TTables& t) {
                     t["Club"][202] = {{202, Note(202, 2)}};
                     t["Team"][3] = {{33, "t"}};
                     t["Team"].erase(4);
                   }});
  steps.push_back(append("Team", 203, Note(203, 1)));
  return steps;
}

TTables SmallTables(const std::string& Folder) {
  TSession s(Folder);
  TTables t;
  for (const char* table : {"Club", "Team"}) {
    CreateClubTable(s.Db(), table, WithNotes());
    TKSDBCursor* c = s.Open(table);
    for (int32_t code = 1; code <= 6; ++code) {
      Append(*c, code, code * 10, Note(code, 0));
      t[table][code] = {{code * 10, Note(code, 0)}};
    }
    c->Destroy();
  }
  return t;
}

// Runs the steps with the fault armed; returns the calls of its kind made.
int64_t RunFaultSteps(const std::string& Folder, TKSDBFileFaultKind Kind, int64_t Nth, bool Sticky, TTables& Model,
                      int& Raised) {
  TSession s(Folder);
  s.Session().SetForceBufferFlush(Kind == fkFlush);
  TKSDBCursor* club = s.Open("Club");
  TKSDBCursor* team = s.Open("Team");
  KSDBDisarmFileFaults();
  KSDBArmFileFault(Kind, Nth, Sticky);
  for (const TFaultStep& step : FaultSteps()) {
    const uint16_t code = EngineErrorOf([&] { step.Run(s.Db(), *club, *team); });
    if (code == 0) {
      step.Effect(Model);
    } else {
      ++Raised;
      EXPECT_NE(code, KSDB_MEMOCORRUPT);
      club->CancelRecord();
      club->FreeAllBlobs(true, false);
      team->CancelRecord();
      team->FreeAllBlobs(true, false);
    }
  }
  const int64_t calls = KSDBFileFaultCalls(Kind);
  KSDBDisarmFileFaults();
  {
    // Nothing stays locked: another session writes at once.
    TSession other(Folder);
    TKSDBCursor* c = other.Open("Team");
    EXPECT_EQ(EngineErrorOf([&] { Append(*c, 300, 300, ""); }), 0);
    Model["Team"][300] = {{300, ""}};
    c->Destroy();
  }
  // The same session goes on once the disk is back.
  EXPECT_EQ(EngineErrorOf([&] { Append(*club, 301, 301, Note(301, 5)); }), 0);
  Model["Club"][301] = {{301, Note(301, 5)}};
  club->Destroy();
  team->Destroy();
  return calls;
}

TEST(FailingCalls, ARaisingStepHasNotTakenEffectAndTheNextOnesWork) {
  // A lock left held shows at once rather than after the full wait.
  KSDBGetEngineManager()->SetWriteLockTimeout(3);
  struct TRestore {
    ~TRestore() { KSDBGetEngineManager()->SetWriteLockTimeout(90); }
  } restore;
  for (TKSDBFileFaultKind kind : {fkRead, fkWrite, fkFlush}) {
    int64_t calls = 0;
    {
      TempDir dir;
      TTables model = SmallTables(dir.path());
      int raised = 0;
      calls = RunFaultSteps(dir.path(), kind, 0, false, model, raised);
      ASSERT_EQ(raised, 0);
    }
    ASSERT_GT(calls, 0) << kind;
    for (bool sticky : {false, true}) {
      for (int64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE("kind " + std::to_string(kind) + (sticky ? " sticky" : " once") + " at call " +
                     std::to_string(n) + " of " + std::to_string(calls));
        TempDir dir;
        TTables model = SmallTables(dir.path());
        int raised = 0;
        RunFaultSteps(dir.path(), kind, n, sticky, model, raised);
        EXPECT_GT(raised, 0);
        TSession s(dir.path());
        std::map<std::string, TKSDBCursor*> cursors = {{"Club", s.Open("Club")}, {"Team", s.Open("Team")}};
        uint16_t code = 0;
        const TTables seen = ReadTables(cursors, code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Difference(seen, model), "");
        for (auto& [name, cursor] : cursors) cursor->Destroy();
        for (const char* table : {"Club", "Team"}) {
          TRepairLines verify;
          EXPECT_TRUE(KSDBRepairTable(s.Db(), table, {.VerifyOnly = true}, &verify)) << table << verify.Text;
        }
        if (HasFailure()) return;
      }
    }
  }
}

// A memo post whose sync keeps failing, then the disk is back: the next
// memo posts find the BLOB blocks as the files hold them (no 8963).
TEST(FailingCalls, ASyncThatKeepsFailingInAMemoPostLeavesNoDamagedBlocks) {
  TempDir dir;
  TTables model = SmallTables(dir.path());
  TSession s(dir.path());
  s.Session().SetForceBufferFlush(true);
  TKSDBCursor* c = s.Open("Club");
  KSDBArmFileFault(fkFlush, 1, true);
  EXPECT_EQ(EngineErrorOf([&] { Modify(*c, 1, 11, Note(1, 4) + std::string(2500, 'x')); }), KSDB_WRITEERR);
  c->CancelRecord();
  c->FreeAllBlobs(true, false);
  KSDBDisarmFileFaults();
  for (int32_t round = 0; round < 3; ++round) {
    EXPECT_EQ(EngineErrorOf([&] { Modify(*c, 2, 20 + round, Note(2, round) + std::string(900 * round, 'y')); }), 0);
    EXPECT_EQ(EngineErrorOf([&] { Append(*c, 400 + round, round, Note(400 + round, 1) + std::string(1700, 'q')); }), 0);
    model["Club"][2] = {{20 + round, Note(2, round) + std::string(900 * round, 'y')}};
    model["Club"][400 + round] = {{round, Note(400 + round, 1) + std::string(1700, 'q')}};
  }
  std::map<std::string, TKSDBCursor*> cursors = {{"Club", c}};
  uint16_t code = 0;
  const TTables seen = ReadTables(cursors, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Difference(seen, TTables{{"Club", model["Club"]}}), "");
  c->Destroy();
  TRepairLines verify;
  EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
}

// A memo modify that failed posts again from the same record buffer, its
// memo included.
TEST(FailingCalls, AFailedMemoModifyPostsAgainFromTheSameRecordBuffer) {
  for (TKSDBFileFaultKind kind : {fkWrite, fkFlush}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    TempDir dir;
    SmallTables(dir.path());
    TSession s(dir.path());
    s.Session().SetForceBufferFlush(true);
    TKSDBCursor* c = s.Open("Club");
    std::vector<uint8_t> r;
    ASSERT_TRUE(FindCode(*c, 3, r));
    ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
    const int32_t points = 99;
    c->PutField(3, r.data(), &points);
    const std::string memo = Note(3, 6) + std::string(3000, 'r');
    SetNote(*c, r, memo);
    KSDBArmFileFault(kind, 2, false);
    EXPECT_EQ(EngineErrorOf([&] { c->ModifyRecord(r.data()); }), KSDB_WRITEERR);
    KSDBDisarmFileFaults();
    EXPECT_EQ(EngineErrorOf([&] { c->ModifyRecord(r.data()); }), 0);
    FreeNote(*c, r);
    std::map<std::string, TKSDBCursor*> cursors = {{"Club", c}};
    uint16_t code = 0;
    const TTables seen = ReadTables(cursors, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen.at("Club").at(3), (std::vector<TState>{{99, memo}}));
    c->Destroy();
    TRepairLines verify;
    EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
  }
}


// --- The disk back after a fault ---------------------------------------------------------
//
// A longer run of posts, memos growing and shrinking over many blocks, with
// one fault armed at each read, write or flush it makes (once, or from there
// on).  Once the disk is back the same cursors append, modify and delete in
// both tables, and a fresh session finds both tables verifying clean as
// they are, holding every step that did not raise and none that did.

std::vector<TFaultStep> LongFaultSteps() {
  std::vector<TFaultStep> steps;
  auto modify = [](const char* table, int32_t code, int32_t points, std::string note) {
    return TFaultStep{[=](TKSDBDatabaseManager&, TKSDBCursor& club, TKSDBCursor& team) {
                        Modify(std::string(table) == "Club" ? club : team, code, points, note);
                      },
                      [=](TTables& t) { t[table][code] = {{points, note}}; }};
  };
  auto append = [](const char* table, int32_t code, std::string note) {
    return TFaultStep{[=](TKSDBDatabaseManager&, TKSDBCursor& club, TKSDBCursor& team) {
                        Append(std::string(table) == "Club" ? club : team, code, code, note);
                      },
                      [=](TTables& t) { t[table][code] = {{code, note}}; }};
  };
  auto remove = [](const char* table, int32_t code) {
    return TFaultStep{[=](TKSDBDatabaseManager&, TKSDBCursor& club, TKSDBCursor& team) {
                        Delete(std::string(table) == "Club" ? club : team, code);
                      },
                      [=](TTables& t) { t[table].erase(code); }};
  };
  for (int32_t round = 0; round < 3; ++round) {
    steps.push_back(modify("Club", 1 + round, 50 + round, Note(1, round) + std::string(2400 + 700 * round, 'm')));
    steps.push_back(append("Club", 210 + round, Note(210, round) + std::string(1500, 'n')));
    steps.push_back(modify("Team", 2 + round, 60 + round, "s"));
    steps.push_back(remove("Club", 4 + round));
    steps.push_back(modify("Club", 1 + round, 70 + round, Note(2, round)));
    steps.push_back(append("Team", 220 + round, Note(220, round) + std::string(3100, 'o')));
    steps.push_back(remove("Team", round == 0 ? 1 : (round == 1 ? 5 : 2)));
  }
  for (TFaultStep& step : FaultSteps()) steps.push_back(step);
  return steps;
}

struct TDiskBackResult {
  int64_t Calls = 0;
  bool WritesAgain = true;  // the same cursors write again once the disk is back
  bool Clean = true;        // verifies clean as found, holding the model
  std::string Text;
};

TDiskBackResult RunDiskBack(const std::string& Folder, TKSDBFileFaultKind Kind, int64_t Nth, bool Sticky,
                            bool Exclusive) {
  TDiskBackResult result;
  TTables model = SmallTables(Folder);
  {
    TSession s(Folder);
    s.Session().SetForceBufferFlush(Kind == fkFlush);
    TKSDBCursor* club = s.Open("Club", Exclusive);
    TKSDBCursor* team = s.Open("Team", Exclusive);
    KSDBDisarmFileFaults();
    KSDBArmFileFault(Kind, Nth, Sticky);
    for (const TFaultStep& step : LongFaultSteps()) {
      const uint16_t code = EngineErrorOf([&] { step.Run(s.Db(), *club, *team); });
      if (code == 0) {
        step.Effect(model);
      } else {
        for (TKSDBCursor* c : {club, team}) {
          c->CancelRecord();
          c->FreeAllBlobs(true, false);
        }
      }
    }
    result.Calls = KSDBFileFaultCalls(Kind);
    KSDBDisarmFileFaults();
    const std::vector<TFaultStep> after = {
        {[](TKSDBDatabaseManager&, TKSDBCursor& club, TKSDBCursor&) { Append(club, 401, 401, Note(401, 2)); },
         [](TTables& t) { t["Club"][401] = {{401, Note(401, 2)}}; }},
        {[](TKSDBDatabaseManager&, TKSDBCursor&, TKSDBCursor& team) {
           Append(team, 402, 402, Note(402, 3) + std::string(2000, 'z'));
         },
         [](TTables& t) { t["Team"][402] = {{402, Note(402, 3) + std::string(2000, 'z')}}; }},
        {[](TKSDBDatabaseManager&, TKSDBCursor& club, TKSDBCursor&) {
           Modify(club, 401, 9, Note(401, 4) + std::string(2600, 'w'));
         },
         [](TTables& t) { t["Club"][401] = {{9, Note(401, 4) + std::string(2600, 'w')}}; }},
        {[](TKSDBDatabaseManager&, TKSDBCursor&, TKSDBCursor& team) { Modify(team, 402, 8, std::string("k")); },
         [](TTables& t) { t["Team"][402] = {{8, "k"}}; }},
        {[](TKSDBDatabaseManager&, TKSDBCursor& club, TKSDBCursor&) { Delete(club, 3); },
         [](TTables& t) { t["Club"].erase(3); }},
        {[](TKSDBDatabaseManager&, TKSDBCursor&, TKSDBCursor& team) { Delete(team, 6); },
         [](TTables& t) { t["Team"].erase(6); }},
    };
    for (size_t i = 0; i < after.size(); ++i) {
      const TFaultStep& step = after[i];
      const uint16_t code = EngineErrorOf([&] { step.Run(s.Db(), *club, *team); });
      if (code != 0) {
        result.WritesAgain = false;
        result.Text += "step " + std::to_string(i) + " after the disk is back: error " + std::to_string(code) + "\n";
        for (TKSDBCursor* c : {club, team}) {
          c->CancelRecord();
          c->FreeAllBlobs(true, false);
        }
      } else {
        step.Effect(model);
      }
    }
    club->Destroy();
    team->Destroy();
  }
  TSession s(Folder);
  for (const char* table : {"Club", "Team"}) {
    TRepairLines verify;
    if (!KSDBRepairTable(s.Db(), table, {.VerifyOnly = true}, &verify)) {
      result.Clean = false;
      result.Text += std::string(table) + ": " + verify.Text;
    }
  }
  std::map<std::string, TKSDBCursor*> cursors = {{"Club", s.Open("Club")}, {"Team", s.Open("Team")}};
  uint16_t code = 0;
  const TTables seen = ReadTables(cursors, code);
  for (auto& [name, cursor] : cursors) cursor->Destroy();
  const std::string difference = Difference(seen, model);
  if (code != 0 || !difference.empty()) {
    result.Clean = false;
    result.Text += "read " + std::to_string(code) + "\n" + difference;
  }
  return result;
}

// An exclusive table's cache holds several posts before it writes them:
// the post or commit that fails leaves the cache as the ones before it left
// it, so the same holds for it.
TEST(FailingDisk, OnceTheDiskIsBackTheSameCursorsWriteAndTheTablesVerifyClean) {
  KSDBGetEngineManager()->SetWriteLockTimeout(3);
  struct TRestore {
    ~TRestore() { KSDBGetEngineManager()->SetWriteLockTimeout(90); }
  } restore;
  for (bool exclusive : {false, true}) {
    int points = 0, stuck = 0, damaged = 0;
    for (TKSDBFileFaultKind kind : {fkRead, fkWrite, fkFlush}) {
      int64_t calls = 0;
      {
        TempDir dir;
        const TDiskBackResult clean = RunDiskBack(dir.path(), kind, 0, false, exclusive);
        ASSERT_TRUE(clean.WritesAgain && clean.Clean) << clean.Text;
        calls = clean.Calls;
      }
      ASSERT_GT(calls, 0);
      for (bool sticky : {false, true}) {
        for (int64_t n = 1; n <= calls; ++n) {
          SCOPED_TRACE(std::string(exclusive ? "exclusive" : "shared") + " kind " + std::to_string(kind) +
                       (sticky ? " sticky" : " once") + " at call " + std::to_string(n) + " of " +
                       std::to_string(calls));
          TempDir dir;
          const TDiskBackResult r = RunDiskBack(dir.path(), kind, n, sticky, exclusive);
          ++points;
          if (!r.WritesAgain) ++stuck;
          if (!r.Clean) ++damaged;
          EXPECT_TRUE(r.WritesAgain) << r.Text;
          EXPECT_TRUE(r.Clean) << r.Text;
        }
      }
    }
    std::cout << (exclusive ? "exclusive" : "shared") << ": fault points " << points << ", cannot write again "
              << stuck << ", fail verification or lose a post " << damaged << "\n";
  }
}

// A memo modify whose commit meets one failing write (an I/O error or a full
// disk) or one failing sync, at each of them: the table verifies clean as
// the failure left it, the record keeps its old memo, and the next modify
// of the record succeeds.
TEST(FailingDisk, AMemoModifyThatRaisesLeavesTheTableWhole) {
  struct TFault {
    TKSDBFileFaultKind Kind;
    int32_t Error;
  };
  for (const TFault fault : {TFault{fkWrite, EIO}, TFault{fkWrite, ENOSPC}, TFault{fkFlush, EIO}}) {
    int64_t calls = 0;
    for (int64_t n = 0; n == 0 || n <= calls; ++n) {
      SCOPED_TRACE("kind " + std::to_string(fault.Kind) + " error " + std::to_string(fault.Error) + " at call " +
                   std::to_string(n) + " of " + std::to_string(calls));
      TempDir dir;
      TTables model = SmallTables(dir.path());
      const std::string memo = Note(3, 7) + std::string(5200, 'u');
      {
        TSession s(dir.path());
        s.Session().SetForceBufferFlush(true);
        TKSDBCursor* c = s.Open("Club");
        KSDBArmFileFault(fault.Kind, n, false, fault.Error);
        const uint16_t code = EngineErrorOf([&] { Modify(*c, 3, 77, memo); });
        if (n == 0) {
          calls = KSDBFileFaultCalls(fault.Kind);
          ASSERT_EQ(code, 0);
          ASSERT_GT(calls, 1);
          c->Destroy();
          continue;
        }
        KSDBDisarmFileFaults();
        EXPECT_NE(code, 0);
        c->CancelRecord();
        c->FreeAllBlobs(true, false);
        c->Destroy();
        {
          TSession other(dir.path());
          TRepairLines verify;
          EXPECT_TRUE(KSDBRepairTable(other.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
          std::map<std::string, TKSDBCursor*> cursors = {{"Club", other.Open("Club")}};
          uint16_t readCode = 0;
          const TTables seen = ReadTables(cursors, readCode);
          cursors["Club"]->Destroy();
          EXPECT_EQ(readCode, 0);
          EXPECT_EQ(Difference(seen, TTables{{"Club", model["Club"]}}), "");
        }
        c = s.Open("Club");
        EXPECT_EQ(EngineErrorOf([&] { Modify(*c, 3, 78, memo); }), 0);
        model["Club"][3] = {{78, memo}};
        c->Destroy();
      }
      TSession s(dir.path());
      TRepairLines verify;
      EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
      std::map<std::string, TKSDBCursor*> cursors = {{"Club", s.Open("Club")}};
      uint16_t readCode = 0;
      const TTables seen = ReadTables(cursors, readCode);
      cursors["Club"]->Destroy();
      EXPECT_EQ(Difference(seen, TTables{{"Club", model["Club"]}}), "");
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kstest
