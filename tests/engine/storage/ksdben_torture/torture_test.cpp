// Torture tests of the storage engine: several processes at once on shared
// tables, a writer killed at random moments, and a disk that fails the Nth
// read, write or flush.  After each, the tables must verify (or be repaired
// to a table that verifies) and hold everything that was reported committed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "engine/storage/ksdblb/os.h"
#include "tests/engine/storage/ksdben_torture/torture_support.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;
using namespace kstest::torture;

// One logged change of a club table.
struct TChange {
  char Kind = 'A';  // A append, M modify (points), D delete
  int32_t Table = 0;
  int32_t Code = 0;
  int32_t Points = 0;
};

std::string Text(const TChange& c) {
  std::ostringstream s;
  s << c.Kind << ' ' << c.Table << ' ' << c.Code << ' ' << c.Points;
  return s.str();
}

TChange ParseChange(std::istream& in) {
  TChange c;
  in >> c.Kind >> c.Table >> c.Code >> c.Points;
  return c;
}

void Apply(std::vector<TContents>& tables, const TChange& c) {
  TContents& t = tables.at(static_cast<size_t>(c.Table));
  if (c.Kind == 'D') {
    t.erase(c.Code);
  } else {
    t[c.Code] = c.Points;
  }
}

// A worker's view of one session on the folder: the cursors of its tables
// and the changes it makes through them.
class TWorker {
 public:
  TWorker(const std::string& Folder, int32_t TableCount, bool Flush = false) : FSession(Folder) {
    FSession.Session().SetForceBufferFlush(Flush);
    FSession.Session().SetLockRetries(20);
    FSession.Session().SetLockWait(5);
    for (int32_t t = 0; t < TableCount; ++t) FCursors.push_back(FSession.Open("T" + std::to_string(t)));
  }
  ~TWorker() {
    for (TKSDBCursor* c : FCursors) {
      try {
        c->CloseCursor();
      } catch (...) {
      }
      c->Destroy();
    }
  }

  TKSDBDatabaseManager& Db() { return FSession.Db(); }
  TContents Contents(int32_t Table) { return ReadContents(*FCursors.at(static_cast<size_t>(Table))); }

  void Do(const TChange& c) {
    TKSDBCursor& cursor = *FCursors.at(static_cast<size_t>(c.Table));
    if (c.Kind == 'A') {
      std::vector<uint8_t> r = ClubRecord(cursor, {"W" + std::to_string(c.Code), c.Code, c.Points});
      cursor.AppendRecord(r.data());
      return;
    }
    std::vector<uint8_t> r;
    if (!FindCode(cursor, c.Code, r)) throw std::runtime_error("record " + std::to_string(c.Code) + " is gone");
    if (c.Kind == 'D') {
      cursor.DeleteRecord(r.data());
      return;
    }
    if (cursor.GetCurrentRecord(r.data(), true) != 0) throw std::runtime_error("record not current");
    try {
      cursor.PutField(3, r.data(), &c.Points);
      cursor.ModifyRecord(r.data());
    } catch (...) {
      cursor.CancelRecord();
      throw;
    }
  }

 private:
  TSession FSession;
  std::vector<TKSDBCursor*> FCursors;
};

// Plans random changes of the records one worker owns (codes Base + n), so
// that the committed end state does not depend on how workers interleave.
class TPlanner {
 public:
  TPlanner(int32_t Base, int32_t TableCount, uint64_t Seed) : FNext(Base), FTables(TableCount), FRng(Seed) {}

  TChange Next(const std::vector<TContents>& Own) {
    TChange c;
    c.Table = static_cast<int32_t>(FRng() % FTables);
    const TContents& t = Own[static_cast<size_t>(c.Table)];
    const uint32_t roll = static_cast<uint32_t>(FRng() % 10);
    if (t.empty() || roll < 5) {
      c.Kind = 'A';
      c.Code = FNext++;
    } else {
      auto it = t.begin();
      std::advance(it, static_cast<long>(FRng() % t.size()));
      c.Code = it->first;
      c.Kind = roll < 8 ? 'M' : 'D';
    }
    c.Points = static_cast<int32_t>(FRng() % 100000);
    return c;
  }
  uint64_t Roll(uint64_t Range) { return FRng() % Range; }

 private:
  int32_t FNext;
  int32_t FTables;
  std::mt19937_64 FRng;
};

bool IsEngineError(const std::function<void()>& Action, std::string& Message) {
  try {
    Action();
    return false;
  } catch (const EKSDBEngineError& e) {
    Message = e.what();
    return true;
  }
}

// Retries Action while another process holds what it needs.
void WithRetries(const std::function<void()>& Action) {
  std::string first;
  std::string message;
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (!IsEngineError(Action, message)) return;
    if (attempt == 0) first = message;
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + attempt % 7));
  }
  throw std::runtime_error("gave up: " + message + " (the first attempt: " + first + ")");
}

constexpr int32_t kTables = 3;

void CreateTables(const std::string& Folder) {
  TSession s(Folder);
  for (int32_t t = 0; t < kTables; ++t) CreateClubTable(s.Db(), "T" + std::to_string(t));
}

// args: folder, worker number, operations, seed.  Logs every committed change
// to <folder>/worker<n>.log, written before the next change starts.
KS_CHILD(torture_worker) {
  try {
    const std::string folder = args.at(0);
    const int32_t id = std::stoi(args.at(1));
    const int32_t operations = std::stoi(args.at(2));
    TWorker worker(folder, kTables);
    TPlanner plan((id + 1) * 1000000, kTables, std::stoull(args.at(3)));
    std::vector<TContents> own(kTables);
    std::ofstream log(folder + "/worker" + std::to_string(id) + ".log");
    int32_t done = 0;
    while (done < operations) {
      if (plan.Roll(4) == 0) {
        // A transaction of a few changes, committed or rolled back.
        std::vector<TContents> tentative = own;
        std::vector<TChange> changes;
        const int32_t count = 1 + static_cast<int32_t>(plan.Roll(5));
        for (int32_t i = 0; i < count; ++i) {
          changes.push_back(plan.Next(tentative));
          Apply(tentative, changes.back());
        }
        WithRetries([&] { worker.Db().StartTransaction(false); });
        std::string message;
        bool failed = IsEngineError([&] {
          for (const TChange& c : changes) worker.Do(c);
        }, message);
        if (failed || plan.Roll(5) == 0) {
          worker.Db().RollbackTransaction(false);
        } else {
          worker.Db().CommitTransaction(false, true, false);
          own = tentative;
          for (const TChange& c : changes) log << Text(c) << '\n';
          log.flush();
        }
        done += count;
      } else {
        TChange c = plan.Next(own);
        WithRetries([&] { worker.Do(c); });
        Apply(own, c);
        log << Text(c) << '\n';
        log.flush();
        ++done;
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torture_worker: %s\n", e.what());
    return 1;
  }
}

std::vector<TContents> ReadAll(const std::string& Folder) {
  TSession s(Folder);
  std::vector<TContents> all;
  for (int32_t t = 0; t < kTables; ++t) {
    TKSDBCursor* c = s.Open("T" + std::to_string(t));
    all.push_back(ReadContents(*c));
    c->CloseCursor();
    c->Destroy();
  }
  return all;
}

TEST(Torture, ProcessesSharingTablesLeaveWhatTheirLogsImply) {
  TempDir dir;
  CreateTables(dir.path());
  const int workers = 4;
  const int operations = LongMode() ? 4000 : 150;
  {
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int w = 0; w < workers; ++w) {
      children.push_back(std::make_unique<ChildProcess>(
          "torture_worker",
          std::vector<std::string>{dir.path(), std::to_string(w), std::to_string(operations), std::to_string(40 + w)}));
    }
    for (auto& child : children) ASSERT_EQ(child->Wait(), 0) << "a worker failed (its message is above)";
  }
  std::vector<TContents> expected(kTables);
  for (int w = 0; w < workers; ++w) {
    std::ifstream log(dir.File("worker" + std::to_string(w) + ".log"));
    std::string line;
    while (std::getline(log, line)) {
      std::istringstream in(line);
      Apply(expected, ParseChange(in));
    }
  }
  {
    TSession s(dir.path());
    for (int32_t t = 0; t < kTables; ++t) {
      TRecovery r = VerifyOrRepair(s.Db(), "T" + std::to_string(t));
      EXPECT_TRUE(r.Clean) << r.Log;
    }
  }
  EXPECT_EQ(ReadAll(dir.path()), expected);
}

// args: folder, first code, first transaction number, seed.  Forever: a
// transaction of appends, modifies and deletes of table T0, logged as
// "P n" plus its changes before the commit and "C n" after it.
KS_CHILD(torture_crasher) {
  const std::string folder = args.at(0);
  int32_t next = std::stoi(args.at(1));
  int32_t number = std::stoi(args.at(2));
  std::mt19937_64 rng(std::stoull(args.at(3)));
  TWorker worker(folder, 1);
  std::vector<TContents> own{worker.Contents(0)};
  std::ofstream log(folder + "/crasher.log", std::ios::app);
  for (;; ++number) {
    std::vector<TChange> changes;
    std::vector<TContents> tentative = own;
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
      TChange c;
      c.Points = number;
      const TContents& t = tentative[0];
      if (t.size() < 5 || rng() % 3 == 0) {
        c.Kind = 'A';
        c.Code = next++;
      } else {
        auto it = t.begin();
        std::advance(it, static_cast<long>(rng() % t.size()));
        c.Code = it->first;
        c.Kind = rng() % 4 == 0 ? 'D' : 'M';
      }
      Apply(tentative, c);
      changes.push_back(c);
    }
    log << "P " << number << '\n';
    for (const TChange& c : changes) log << Text(c) << '\n';
    log.flush();
    worker.Db().StartTransaction(false);
    for (const TChange& c : changes) worker.Do(c);
    worker.Db().CommitTransaction(false, true, false);
    log << "C " << number << '\n';
    log.flush();
    own = tentative;
  }
}

// The crasher's log read back: the committed contents, the changes of a
// transaction that began its commit but was not reported done, and where the
// next run carries on.
struct TCrashLog {
  TContents Committed;
  std::vector<TChange> InDoubt;
  int32_t NextCode = 1;
  int32_t NextNumber = 1;
};

TCrashLog ReadCrashLog(const std::string& File) {
  TCrashLog r;
  std::ifstream in(File);
  std::string line;
  std::vector<TChange> pending;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    char kind = 0;
    s >> kind;
    if (kind == 'P') {
      int32_t n = 0;
      s >> n;
      pending.clear();
      r.NextNumber = std::max(r.NextNumber, n + 1);
    } else if (kind == 'C') {
      std::vector<TContents> t{r.Committed};
      for (const TChange& c : pending) Apply(t, c);
      r.Committed = t[0];
      pending.clear();
    } else {
      std::istringstream again(line);
      TChange c = ParseChange(again);
      pending.push_back(c);
      r.NextCode = std::max(r.NextCode, c.Code + 1);
    }
  }
  r.InDoubt = pending;
  return r;
}

TEST(Torture, WriterKilledAtRandomLosesNoCommittedTransaction) {
  TempDir dir;
  {
    TSession s(dir.path());
    CreateClubTable(s.Db(), "T0");
  }
  const int rounds = LongMode() ? 150 : 6;
  std::mt19937_64 rng(5);
  int repaired = 0;
  int partial = 0;
  for (int round = 0; round < rounds; ++round) {
    TCrashLog before = ReadCrashLog(dir.File("crasher.log"));
    {
      ChildProcess child("torture_crasher", {dir.path(), std::to_string(before.NextCode),
                                             std::to_string(before.NextNumber), std::to_string(round)});
      std::this_thread::sleep_for(std::chrono::milliseconds(30 + rng() % 250));
      child.Kill(SIGKILL);
      child.Wait();
    }
    TCrashLog log = ReadCrashLog(dir.File("crasher.log"));
    TContents actual;
    {
      TSession s(dir.path());
      TRecovery r = VerifyOrRepair(s.Db(), "T0");
      ASSERT_TRUE(r.Valid) << "round " << round << "\n" << r.Log;
      if (!r.Clean) ++repaired;
      TKSDBCursor* c = s.Open("T0");
      actual = ReadContents(*c);
      c->CloseCursor();
      c->Destroy();
    }
    // Records the transaction in doubt did not touch are as committed; each
    // record it touched is as before it or as after it (a commit cut short
    // by the kill has no journal to undo the part that reached the file).
    std::vector<TContents> after{log.Committed};
    for (const TChange& c : log.InDoubt) Apply(after, c);
    std::set<int32_t> touched;
    for (const TChange& c : log.InDoubt) touched.insert(c.Code);
    std::set<int32_t> codes;
    for (const auto& [code, points] : actual) codes.insert(code);
    for (const auto& [code, points] : log.Committed) codes.insert(code);
    for (const auto& [code, points] : after[0]) codes.insert(code);
    bool committedWhole = true;
    for (int32_t code : codes) {
      auto state = [&](const TContents& t) {
        auto it = t.find(code);
        return it == t.end() ? std::optional<int32_t>() : std::optional<int32_t>(it->second);
      };
      const auto now = state(actual), before = state(log.Committed), later = state(after[0]);
      if (touched.count(code)) {
        ASSERT_TRUE(now == before || now == later) << "round " << round << ": record " << code;
        committedWhole = committedWhole && now == later;
      } else {
        ASSERT_TRUE(now == before) << "round " << round << ": record " << code << " not as committed";
      }
    }
    if (!log.InDoubt.empty()) {
      // Carry the table's actual state into the next round's model.
      std::ofstream out(dir.File("crasher.log"), std::ios::app);
      out << "P 0\n";
      for (int32_t code : touched) {
        auto it = actual.find(code);
        out << (it == actual.end() ? "D 0 " + std::to_string(code) + " 0"
                                   : "A 0 " + std::to_string(code) + " " + std::to_string(it->second))
            << "\n";
      }
      out << "C 0\n";
      if (!committedWhole && actual != log.Committed) ++partial;
    }
  }
  RecordProperty("partial_commits", partial);
  RecordProperty("repaired_rounds", repaired);
}

// A workload in one process whose every successful change is remembered.
struct TFaultRun {
  TContents Committed;
  std::optional<TChange> InDoubt;  // the single change that raised
  bool BatchInDoubt = false;       // the transaction raised: its changes are in doubt
  bool Raised = false;
  bool Fired = false;  // the armed call was reached
  int64_t Calls = 0;   // calls of the kind made while armed
};

void RunChanges(TFaultRun& Run, TWorker& Worker) {
  std::vector<TChange> plan;
  for (int32_t i = 1; i <= 25; ++i) plan.push_back({'A', 0, i, i});
  for (int32_t i = 1; i <= 10; ++i) plan.push_back({'M', 0, i, 1000 + i});
  for (int32_t i = 20; i <= 25; ++i) plan.push_back({'D', 0, i, 0});
  std::string message;
  for (const TChange& c : plan) {
    if (IsEngineError([&] { Worker.Do(c); }, message)) {
      Run.Raised = true;
      Run.InDoubt = c;
      return;
    }
    std::vector<TContents> t{Run.Committed};
    Apply(t, c);
    Run.Committed = t[0];
  }
  // Ten appends in one transaction: they commit together or not at all.
  std::vector<TChange> batch;
  for (int32_t i = 26; i <= 35; ++i) batch.push_back({'A', 0, i, i});
  bool failed = IsEngineError([&] {
    Worker.Db().StartTransaction(false);
    for (const TChange& c : batch) Worker.Do(c);
    Worker.Db().CommitTransaction(false, true, false);
  }, message);
  if (failed) {
    Run.Raised = true;
    Run.BatchInDoubt = true;
    try {
      Worker.Db().RollbackTransaction(false);
    } catch (...) {
    }
  } else {
    for (const TChange& c : batch) Run.Committed[c.Code] = c.Points;
  }
}

// Arms the fault (Nth 0 only counts the calls), runs the workload and
// disarms before the session closes.
TFaultRun RunFaultWorkload(const std::string& Folder, TKSDBFileFaultKind Kind, int64_t Nth) {
  TFaultRun run;
  TWorker worker(Folder, 1, Kind == fkFlush);
  struct Disarm {
    ~Disarm() { KSDBDisarmFileFaults(); }
  } disarm;
  KSDBArmFileFault(Kind, Nth, true);
  RunChanges(run, worker);
  run.Calls = KSDBFileFaultCalls(Kind);
  run.Fired = Nth > 0 && run.Calls >= Nth;
  return run;
}

TEST(Torture, FailingDiskNeverReportsSuccessAndLosesNothingCommitted) {
  for (TKSDBFileFaultKind kind : {fkWrite, fkRead, fkFlush}) {
    int64_t calls = 0;
    {
      TempDir dir;
      {
        TSession s(dir.path());
        CreateClubTable(s.Db(), "T0");
      }
      TFaultRun clean = RunFaultWorkload(dir.path(), kind, 0);
      ASSERT_FALSE(clean.Raised);
      calls = clean.Calls;
    }
    ASSERT_GT(calls, 0) << "kind " << kind;
    const int64_t step = LongMode() ? 1 : std::max<int64_t>(1, calls / 12);
    for (int64_t n = 1; n <= calls; n += step) {
      TempDir dir;
      {
        TSession s(dir.path());
        CreateClubTable(s.Db(), "T0");
      }
      TFaultRun run = RunFaultWorkload(dir.path(), kind, n);
      EXPECT_TRUE(!run.Fired || run.Raised) << "kind " << kind << " call " << n << ": a failed call went unreported";
      TSession s(dir.path());
      TRecovery r = VerifyOrRepair(s.Db(), "T0");
      ASSERT_TRUE(r.Valid) << "kind " << kind << " call " << n << "\n" << r.Log;
      TKSDBCursor* c = s.Open("T0");
      TContents actual = ReadContents(*c);
      c->CloseCursor();
      c->Destroy();
      // Everything that returned success is there; only the change that
      // raised may be either way, and a failed transaction all or nothing.
      for (const auto& [code, points] : run.Committed) {
        if (run.InDoubt && run.InDoubt->Code == code) continue;
        ASSERT_TRUE(actual.count(code)) << "kind " << kind << " call " << n << ": record " << code << " lost";
        EXPECT_EQ(actual[code], points) << "kind " << kind << " call " << n << ": record " << code;
      }
      // A commit that failed half way may leave some of its appends: the
      // tables have no journal to undo what reached the file.  Those that
      // are there are whole.
      if (run.BatchInDoubt) {
        for (int32_t i = 26; i <= 35; ++i) {
          if (actual.count(i)) {
            EXPECT_EQ(actual[i], i) << "kind " << kind << " call " << n;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kstest
