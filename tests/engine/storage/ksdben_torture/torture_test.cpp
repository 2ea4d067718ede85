// Torture tests of the storage engine: several processes at once on shared
// tables, processes killed at random moments and started again, and a disk
// that fails the Nth read, write or flush.  Afterwards every table must
// verify (or be repaired to a table that verifies) and hold exactly what the
// processes' logs say was committed; a commit that a kill or a fault cut
// short may leave each of its records as before it or as after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "engine/storage/ksdblb/os.h"
#include "tests/engine/storage/ksdben_torture/torture_support.h"
#include "tests/engine/storage/ksdben_torture/torture_worker.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::torture;

constexpr int32_t kTables = 2;
constexpr int kKilled = 128 + SIGKILL;

void CreateTables(const std::string& Folder, int32_t Count) {
  tables::TSession s(Folder);
  for (int32_t t = 0; t < Count; ++t) CreateTortureTable(s.Db(), TableName(t));
}

std::string WorkerLog(const std::string& Folder, int32_t Id) {
  return Folder + "/worker" + std::to_string(Id) + ".log";
}

// The exit codes of a worker that stopped at a damaged index (EIndexDamage)
// and of one that could not open a table whose header's counts disagree
// with its files (8961): what a process killed in the middle of an append
// leaves, the data file longer than its header says, until a repair.
constexpr int kMetDamage = 3;
constexpr int kRefusedOpen = 4;

// args: folder, worker number, tables, operations (0: until killed), seed,
// "sync" or "nosync" (whether its log reaches the disk before it goes on).
// Carries on from its log: settles what a kill left in doubt, then makes
// random changes of its own records, alone or in transactions (some rolled
// back), each logged before and after.  A damaged index (8965) ends it with
// kMetDamage, the change in hand left in doubt; a table that refuses to open
// (8961) with kRefusedOpen; any other engine error than a lock that another
// process held too long ends it with a failure.
KS_CHILD(torture_worker) {
  const auto stop = [&](int Code, const std::string& What) {
    std::fprintf(stderr, "torture_worker %s stops: %s\n", args.at(1).c_str(), What.c_str());
    return Code;
  };
  try {
    const std::string folder = args.at(0);
    const int32_t id = std::stoi(args.at(1));
    const int32_t tableCount = std::stoi(args.at(2));
    const int32_t operations = std::stoi(args.at(3));
    const std::string file = WorkerLog(folder, id);
    TLogReader log(file, tableCount);
    log.ReadOn();
    TTables own = log.Committed();
    std::optional<TLoggedWorker> opened;
    std::string message;
    switch (EngineError([&] { opened.emplace(folder, tableCount, file, args.at(5) == "sync"); }, message)) {
      case 0:
        break;
      case KSDB_INDEXCORRUPT:
        return stop(kMetDamage, "opening the tables: " + message);
      case KSDB_HEADERCORRUPT:
        return stop(kRefusedOpen, "opening the tables: " + message);
      default:
        throw std::runtime_error("opening the tables, the engine raised " + message);
    }
    TLoggedWorker& worker = *opened;
    worker.SettleInDoubt(own, log.Pending());
    TPlanner plan((id + 1) * 1000000, log.HighestCode() + 1, tableCount, std::stoull(args.at(4)));
    for (int32_t done = 0; operations == 0 || done < operations;) {
      const bool transaction = plan.Roll(4) == 0;
      const int32_t count = transaction ? 1 + static_cast<int32_t>(plan.Roll(5)) : 1;
      const std::vector<TChange> changes = plan.Plan(own, count);
      const bool rollback = transaction && plan.Roll(5) == 0;
      if (const uint16_t code = worker.Run(changes, transaction, rollback, message); code != 0) {
        if (code == KSDB_INDEXCORRUPT) throw EIndexDamage(message);
        // Waiting too long for another process is all else that may go wrong.
        if (!IsBusy(code)) throw std::runtime_error("the engine raised " + message);
        worker.SettleInDoubt(own, changes);
      } else if (!rollback) {
        for (const TChange& c : changes) Apply(own, c);
      }
      done += count;
      // Now and then a table is closed and opened again, as the program's
      // windows do: an open that follows other processes' commits, and the
      // kills in them, must find what their journals left.
      if (plan.Roll(6) == 0) {
        const auto table = static_cast<int32_t>(plan.Roll(static_cast<uint64_t>(tableCount)));
        switch (EngineError([&] { worker.Worker().Reopen(table); }, message)) {
          case 0:
            break;
          case KSDB_INDEXCORRUPT:
            throw EIndexDamage(message);
          case KSDB_HEADERCORRUPT:
            return stop(kRefusedOpen, "opening a table again: " + message);
          default:
            throw std::runtime_error("opening a table again, the engine raised " + message);
        }
      }
    }
    return 0;
  } catch (const EIndexDamage& e) {
    return stop(kMetDamage, std::string("a damaged index: ") + e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torture_worker %s: %s\n", args.at(1).c_str(), e.what());
    return 1;
  }
}

// A kill loses nothing that reached the operating system, so only the run
// that stands for PCs switched off syncs its logs; the others spend their
// time in the engine instead.
std::unique_ptr<ChildProcess> StartWorker(const std::string& Folder, int32_t Id, int32_t Operations, uint64_t Seed,
                                          bool SyncLog = false) {
  return std::make_unique<ChildProcess>(
      "torture_worker",
      std::vector<std::string>{Folder, std::to_string(Id), std::to_string(kTables), std::to_string(Operations),
                               std::to_string(Seed), SyncLog ? "sync" : "nosync"});
}

// The workers' logs read on, and what they imply together (each worker owns
// its codes, so their models merge without clashes).
class TLogs {
 public:
  TLogs(const std::string& Folder, int32_t Workers) {
    for (int32_t w = 0; w < Workers; ++w) FReaders.emplace_back(WorkerLog(Folder, w), kTables);
  }
  void ReadOn() {
    for (TLogReader& r : FReaders) r.ReadOn();
  }
  TTables Committed() const {
    TTables all(kTables);
    for (const TLogReader& r : FReaders) {
      for (size_t t = 0; t < all.size(); ++t) all[t].insert(r.Committed()[t].begin(), r.Committed()[t].end());
    }
    return all;
  }
  std::vector<TChange> InDoubt() const {
    std::vector<TChange> all;
    for (const TLogReader& r : FReaders) {
      const std::vector<TChange> doubt = r.InDoubt();
      all.insert(all.end(), doubt.begin(), doubt.end());
    }
    return all;
  }

  // The transaction each worker had in flight is wholly there or wholly
  // absent in Actual: every record it touched as before it, or every one as
  // after it.  Returns what is not.
  std::string WholeTransactions(const TTables& Actual) const {
    const TTables committed = Committed();
    for (size_t w = 0; w < FReaders.size(); ++w) {
      const std::vector<TChange>& pending = FReaders[w].Pending();
      if (pending.empty()) continue;
      TTables after = committed;
      for (const TChange& c : pending) Apply(after, c);
      bool asBefore = true;
      bool asAfter = true;
      for (const TChange& c : pending) {
        const auto t = static_cast<size_t>(c.Table);
        auto state = [&](const TTables& tables) {
          auto it = tables[t].find(c.Code);
          return it == tables[t].end() ? std::optional<TRow>() : std::optional<TRow>(it->second);
        };
        const auto now = state(Actual);
        asBefore = asBefore && now == state(committed);
        asAfter = asAfter && now == state(after);
      }
      if (!asBefore && !asAfter) {
        return "worker " + std::to_string(w) + "'s transaction of " + std::to_string(pending.size()) +
               " changes is partly there";
      }
    }
    return {};
  }

  // Every record of Actual is one the logs committed or one a transaction
  // in flight appends.  An append cut short and settled as absent must stay
  // absent: a rolled back commit leaves no record for a later rollback or
  // repair to bring back.  Returns the first record that breaks this.
  std::string NeverCommitted(const TTables& Actual) const {
    const TTables committed = Committed();
    std::vector<std::set<int32_t>> inFlight(committed.size());
    for (const TLogReader& r : FReaders) {
      for (const TChange& c : r.Pending()) inFlight.at(static_cast<size_t>(c.Table)).insert(c.Code);
    }
    for (size_t t = 0; t < Actual.size() && t < committed.size(); ++t) {
      for (const auto& [code, row] : Actual[t]) {
        if (committed[t].count(code) == 0 && inFlight[t].count(code) == 0) {
          return TableName(static_cast<int32_t>(t)) + " holds record " + std::to_string(code) +
                 ", which the logs never committed";
        }
      }
    }
    return {};
  }

 private:
  std::vector<TLogReader> FReaders;
};

// After every process stopped: the folder's tables against the logs.
// Returns what verify and repair found.
TFolderState CheckFolder(const std::string& Folder, TLogs& Logs, const std::string& When) {
  Logs.ReadOn();
  TFolderState state = ReadFolder(Folder, kTables);
  EXPECT_EQ(state.Error, "") << When;
  if (state.Error.empty()) {
    EXPECT_EQ(CompareWithLog(state.Tables, Logs.Committed(), Logs.InDoubt()), "") << When << "\n"
                                                                                   << state.RepairLog;
  }
  state.Tables.clear();
  return state;
}

// A kill can cut a block's single write where it crosses a page of the
// log: the process started next takes the cut block off before it writes,
// so that the log reads on as whole blocks.
TEST(Torture, ABlockAKillCutShortIsTakenOffTheLog) {
  TempDir dir;
  const std::string file = WorkerLog(dir.path(), 0);
  std::ofstream(file, std::ios::binary) << "B 1\nA 0 5 7 0\nC\nB 2\nA 0 6 8 0\nM 0 5 9";
  {
    TLogWriter log(file, false);
    log.Begin({TChange{'A', 0, 10, 11, 0}});
    log.End(true);
  }
  TLogReader log(file, 1);
  log.ReadOn();
  TTable expected;
  expected[5] = TChange{'A', 0, 5, 7, 0}.Row();
  expected[10] = TChange{'A', 0, 10, 11, 0}.Row();
  EXPECT_EQ(log.Committed().at(0), expected);
  EXPECT_TRUE(log.InDoubt().empty());
}

TEST(Torture, ProcessesSharingTablesLeaveWhatTheirLogsImply) {
  TempDir dir;
  CreateTables(dir.path(), kTables);
  const int32_t workers = 4;
  const int32_t operations = LongMode() ? 4000 : 120;
  {
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int32_t w = 0; w < workers; ++w) children.push_back(StartWorker(dir.path(), w, operations, 40 + w));
    for (auto& child : children) ASSERT_EQ(child->Wait(), 0) << "a worker failed (its message is above)";
  }
  TLogs logs(dir.path(), workers);
  logs.ReadOn();
  EXPECT_TRUE(logs.InDoubt().empty());
  const TFolderState state = CheckFolder(dir.path(), logs, "after the run");
  EXPECT_EQ(state.Repaired, 0) << state.RepairLog;
}

TEST(Torture, WriterKilledAtRandomLosesNoCommittedTransaction) {
  TempDir dir;
  CreateTables(dir.path(), kTables);
  TLogs logs(dir.path(), 1);
  const int rounds = LongMode() ? 150 : 6;
  std::mt19937_64 rng(5);
  int repaired = 0;
  int round = 0;
  for (; round < rounds && !HasFailure(); ++round) {
    {
      std::unique_ptr<ChildProcess> child = StartWorker(dir.path(), 0, 0, static_cast<uint64_t>(round));
      std::this_thread::sleep_for(std::chrono::milliseconds(30 + rng() % 250));
      child->Kill(SIGKILL);
      ASSERT_EQ(child->Wait(), kKilled) << "round " << round << ": the worker failed (its message is above)";
    }
    repaired += CheckFolder(dir.path(), logs, "round " + std::to_string(round)).Repaired;
  }
  RecordProperty("rounds", round);
  RecordProperty("repaired_tables", repaired);
  std::printf("%d rounds, %d tables repaired\n", round, repaired);
}

// Six processes on two tables of one folder, killed at random and started
// again while the others go on; between rounds, with all of them stopped,
// the tables are checked against the logs.  Each commit a kill cut short is
// rolled back from its journal by whoever uses its tables next, so no round
// meets a damaged index (8965) or a table refusing to open (8961), no table
// needs a repair, each worker's transaction in flight is wholly there or
// wholly absent, and no record is there that the logs never committed (an
// append cut short and found absent stays absent).  (A worker that met such damage would stop, ending the
// round early, and the check would repair the table.)
TEST(Torture, ProcessesKilledAtRandomAmongOthersLoseNothingCommitted) {
  TempDir dir;
  CreateTables(dir.path(), kTables);
  const int32_t workers = 6;
  const int rounds = LongMode() ? 10 : 3;
  const auto roundTime = std::chrono::milliseconds(LongMode() ? 60000 : 1500);
  const uint64_t gap = LongMode() ? 1000 : 150;  // most milliseconds between two kills
  TLogs logs(dir.path(), workers);
  std::mt19937_64 rng(11);
  uint64_t starts = 0;
  int kills = 0;
  int repaired = 0;
  int damagedIndex = 0;  // rounds that a damaged index ended
  int refusedOpen = 0;   // rounds that a table refusing to open ended
  int round = 0;
  std::vector<std::unique_ptr<ChildProcess>> children(workers);
  // The status of worker W once it ended: the kill or one of the stops for
  // damage; anything else is a failure.
  auto ended = [&](size_t W) {
    const int status = children[W]->Wait();
    EXPECT_TRUE(status == kKilled || status == kMetDamage || status == kRefusedOpen)
        << "round " << round << ": worker " << W << " failed (its message is above)";
    return status;
  };
  const auto begin = std::chrono::steady_clock::now();
  for (; round < rounds && !HasFailure(); ++round) {
    for (int32_t w = 0; w < workers; ++w) children[w] = StartWorker(dir.path(), w, 0, ++starts, true);
    const auto end = std::chrono::steady_clock::now() + roundTime;
    std::vector<int> stops;
    while (stops.empty() && !HasFailure() && std::chrono::steady_clock::now() < end) {
      const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(20 + rng() % gap);
      while (stops.empty() && !HasFailure() && std::chrono::steady_clock::now() < next) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (size_t w = 0; w < children.size(); ++w) {
          if (children[w]->Ended()) stops.push_back(ended(w));
        }
      }
      if (!stops.empty() || HasFailure()) break;
      const size_t w = rng() % workers;
      children[w]->Kill(SIGKILL);
      ++kills;
      if (const int status = ended(w); status != kKilled) {
        stops.push_back(status);
        break;
      }
      children[w] = StartWorker(dir.path(), static_cast<int32_t>(w), 0, ++starts, true);
    }
    for (size_t w = 0; w < children.size(); ++w) {
      if (children[w]->Ended()) continue;
      children[w]->Kill(SIGKILL);
      ++kills;
      if (const int status = ended(w); status != kKilled) stops.push_back(status);
    }
    if (std::count(stops.begin(), stops.end(), kMetDamage) != 0) ++damagedIndex;
    if (std::count(stops.begin(), stops.end(), kRefusedOpen) != 0) ++refusedOpen;
    if (!HasFailure()) {
      // Each commit cut short is rolled back whole: no table needs a repair.
      logs.ReadOn();
      const TFolderState state = ReadFolder(dir.path(), kTables);
      EXPECT_EQ(state.Error, "");
      EXPECT_EQ(state.Repaired, 0) << "round " << round << "\n" << state.RepairLog;
      EXPECT_EQ(logs.WholeTransactions(state.Tables), "") << "round " << round;
      EXPECT_EQ(logs.NeverCommitted(state.Tables), "") << "round " << round;
      repaired += CheckFolder(dir.path(), logs, "round " + std::to_string(round)).Repaired;
    }
  }
  EXPECT_EQ(damagedIndex, 0);
  EXPECT_EQ(refusedOpen, 0);
  EXPECT_EQ(repaired, 0);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin);
  RecordProperty("rounds", round);
  RecordProperty("processes", workers);
  RecordProperty("kills", kills);
  RecordProperty("rounds_ended_by_a_damaged_index", damagedIndex);
  RecordProperty("rounds_ended_by_a_table_refusing_to_open", refusedOpen);
  RecordProperty("repaired_tables", repaired);
  RecordProperty("seconds", static_cast<int>(seconds.count()));
  std::printf(
      "%d rounds, %d processes, %d kills; rounds that met damage: %d a damaged index, %d a table refusing to open; "
      "%d tables repaired, %d s\n",
      round, workers, kills, damagedIndex, refusedOpen, repaired, static_cast<int>(seconds.count()));
}

// A fixed workload of one table: appends, modifications and deletions with
// memos of one to several blocks, then ten appends in one transaction.  Stops
// at the first change the engine raises for.  Returns whether one did.
bool RunFaultPlan(TLoggedWorker& Worker) {
  auto append = [](int32_t i) { return TChange{'A', 0, i, i, (i % 5) * (i % 5) * 350 % 1900}; };
  std::vector<std::vector<TChange>> plan;
  for (int32_t i = 1; i <= 25; ++i) plan.push_back({append(i)});
  for (int32_t i = 1; i <= 10; ++i) plan.push_back({{'M', 0, i, 1000 + i, (11 - i) * 230 % 2100}});
  for (int32_t i = 20; i <= 25; ++i) plan.push_back({{'D', 0, i}});
  std::vector<TChange> batch;
  for (int32_t i = 26; i <= 35; ++i) batch.push_back(append(i));
  std::string message;
  for (const std::vector<TChange>& changes : plan) {
    if (Worker.Run(changes, false, false, message) != 0) return true;
  }
  return Worker.Run(batch, true, false, message) != 0;
}

// What a table that came through a fault does next: modifications (with new
// memos) of its first five records, deletions of the next three, ten appends.
std::vector<TChange> FollowUp(const TTable& Own) {
  std::vector<TChange> changes;
  int32_t n = 0;
  for (const auto& [code, row] : Own) {
    if (n < 5) changes.push_back({'M', 0, code, row.Points + 7, 100 + n * 600});
    if (n >= 5 && n < 8) changes.push_back({'D', 0, code});
    ++n;
  }
  for (int32_t i = 100; i < 110; ++i) changes.push_back({'A', 0, i, i, (i % 4) * 700});
  return changes;
}

// args: folder, fault kind, N (0 only counts the calls), "close" or "kill".
// Arms the fault for the Nth call of its kind (and every one after it), runs
// the workload and writes "<raised> <calls>".  Then with "close" it disarms
// and closes its session; with "kill" it closes the session with the fault
// still armed and is killed.
KS_CHILD(torture_faulter) {
  const std::string folder = args.at(0);
  const auto kind = static_cast<TKSDBFileFaultKind>(std::stoi(args.at(1)));
  const bool kill = args.at(3) == "kill";
  TLoggedWorker worker(folder, 1, WorkerLog(folder, 0), false, kind == fkFlush);
  KSDBArmFileFault(kind, std::stoll(args.at(2)), true);
  const bool raised = RunFaultPlan(worker);
  ChildWriteLine(std::to_string(raised) + " " + std::to_string(KSDBFileFaultCalls(kind)));
  if (!kill) KSDBDisarmFileFaults();
  try {
    worker.Worker().Close();
  } catch (const std::exception&) {
    if (!kill) throw;
  }
  if (kill) ::kill(::getpid(), SIGKILL);
  return 0;
}

struct TFaultRun {
  bool Raised = false;
  int64_t Calls = 0;
};

// A faulter that has not ended this long after its report is stuck (in its
// close): the test says so and ends it, rather than wait for its own
// time-out.  Every lock wait of the engine gives up well before.
constexpr auto kFaulterEnd = std::chrono::seconds(150);

TFaultRun RunFaulter(const std::string& Folder, TKSDBFileFaultKind Kind, int64_t Nth, bool Kill) {
  ChildProcess child("torture_faulter",
                     {Folder, std::to_string(Kind), std::to_string(Nth), Kill ? "kill" : "close"});
  TFaultRun run;
  std::istringstream line(child.ReadLine());
  line >> run.Raised >> run.Calls;
  const auto until = std::chrono::steady_clock::now() + kFaulterEnd;
  while (!child.Ended() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!child.Ended()) {
    ADD_FAILURE() << "kind " << Kind << " call " << Nth << (Kill ? ", killed after its close" : ", closed")
                  << ": the faulter did not end within " << kFaulterEnd.count() << " s of its report";
    child.Kill(SIGKILL);
  }
  EXPECT_EQ(child.Wait(), Kill ? kKilled : 0) << "kind " << Kind << " call " << Nth;
  return run;
}

TEST(Torture, FailingDiskNeverReportsSuccessAndLosesNothingCommitted) {
  for (TKSDBFileFaultKind kind : {fkWrite, fkRead, fkFlush}) {
    int64_t calls = 0;
    {
      TempDir dir;
      CreateTables(dir.path(), 1);
      const TFaultRun clean = RunFaulter(dir.path(), kind, 0, false);
      ASSERT_FALSE(clean.Raised) << "kind " << kind;
      calls = clean.Calls;
    }
    ASSERT_GT(calls, 0) << "kind " << kind;
    RecordProperty("calls_of_kind_" + std::to_string(kind), static_cast<int>(calls));
    // Every call and both ends in the long mode; in the short mode every
    // eighth of the calls, closed and killed in turn.
    const int64_t step = LongMode() ? 1 : std::max<int64_t>(1, calls / 8);
    for (int64_t n = 1; n <= calls; n += step) {
      for (bool kill : {false, true}) {
        if (!LongMode() && kill != ((n - 1) / step % 2 == 1)) continue;
        const std::string point = "kind " + std::to_string(kind) + " call " + std::to_string(n) +
                                  (kill ? ", killed after its close" : ", closed");
        TempDir dir;
        CreateTables(dir.path(), 1);
        const TFaultRun run = RunFaulter(dir.path(), kind, n, kill);
        EXPECT_TRUE(run.Calls < n || run.Raised) << point << ": a failed call went unreported";
        TLogReader log(WorkerLog(dir.path(), 0), 1);
        log.ReadOn();
        const TFolderState state = ReadFolder(dir.path(), 1);
        ASSERT_EQ(state.Error, "") << point;
        ASSERT_EQ(CompareWithLog(state.Tables, log.Committed(), log.InDoubt()), "") << point << "\n"
                                                                                    << state.RepairLog;
        // The table goes on: once what the fault left in doubt is settled,
        // more changes reuse the blocks and slots it gave up, and must leave
        // every other record as it was.
        {
          TTables own = log.Committed();
          TLoggedWorker worker(dir.path(), 1, WorkerLog(dir.path(), 0), false);
          worker.SettleInDoubt(own, log.Pending());
          std::string message;
          for (const TChange& c : FollowUp(own[0])) {
            ASSERT_EQ(worker.Run({c}, false, false, message), 0) << point << ": after the recovery " << message;
          }
        }
        log.ReadOn();
        const TFolderState after = ReadFolder(dir.path(), 1);
        ASSERT_EQ(after.Error, "") << point << ", after the recovery";
        EXPECT_EQ(after.Repaired, 0) << point << ", after the recovery\n" << after.RepairLog;
        ASSERT_EQ(CompareWithLog(after.Tables, log.Committed(), {}), "") << point << ", after the recovery";
      }
    }
  }
}

// A flush cut short between the blocks of one value can leave the head of
// the free chain rewritten, linked to a block that never reached the file.
// Verify has nothing to say of free blocks, so the table must take new
// values anyway.
TEST(Torture, AFreeChainCutShortEndsWhereItLeavesTheFile) {
  TempDir dir;
  CreateTables(dir.path(), 1);
  TLogReader log(WorkerLog(dir.path(), 0), 1);
  int32_t freeHead = 0;
  int32_t blockSize = 0;
  {
    TLoggedWorker worker(dir.path(), 1, WorkerLog(dir.path(), 0), false);
    std::string message;
    for (const TChange& c : {TChange{'A', 0, 1, 1, 2000}, TChange{'A', 0, 2, 2, 10}, TChange{'D', 0, 1}}) {
      ASSERT_EQ(worker.Run({c}, false, false, message), 0) << message;
    }
    tables::TSession s(dir.path());
    TKSDBCursor* c = s.Open(TableName(0));
    TKSDBBlobHeader header;
    c->GetBlobHeader(header);
    freeHead = header.NextFreeBlock;
    blockSize = c->BlobBlockSize();
    c->CloseCursor();
    c->Destroy();
  }
  ASSERT_GT(freeHead, 0) << "the deleted memo's blocks are not free";
  {
    std::fstream blob(dir.File(TableName(0) + ".blb"), std::ios::in | std::ios::out | std::ios::binary);
    blob.seekp(KSDB_BLOB_HEADER_SIZE + static_cast<std::streamoff>(freeHead - 1) * blockSize + 4);
    const uint8_t beyond[4] = {0x0F, 0x27, 0, 0};  // block 9999
    blob.write(reinterpret_cast<const char*>(beyond), sizeof beyond);
    ASSERT_TRUE(blob.good());
  }
  {
    TLoggedWorker worker(dir.path(), 1, WorkerLog(dir.path(), 0), false);
    std::string message;
    for (const TChange& c : {TChange{'A', 0, 3, 3, 3000}, TChange{'M', 0, 2, 4, 1500}}) {
      EXPECT_EQ(worker.Run({c}, false, false, message), 0) << message;
    }
  }
  log.ReadOn();
  const TFolderState state = ReadFolder(dir.path(), 1);
  ASSERT_EQ(state.Error, "");
  EXPECT_EQ(state.Repaired, 0) << state.RepairLog;
  EXPECT_EQ(CompareWithLog(state.Tables, log.Committed(), log.InDoubt()), "");
}

}  // namespace
}  // namespace kstest
