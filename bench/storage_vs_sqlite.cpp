// The storage engine against SQLite: seven workloads on the same data, each
// engine in a child process of its own so that its peak memory is its own.
//
//   bench_storage_vs_sqlite [--scale N] [--folder DIR] [--rounds N] [--lean-flush] [--no-flush]
//                           [--ksdb-cache KB] [--ksdb-txn-memory MB] [--fresh-opens] [--opens-only]
//                           [--ksdb-only]
//
// --lean-flush leaves out the workloads that commit once per row (W2, W6) in
// the flushing mode, whose time is the disk's flush time on both sides;
// --no-flush leaves the flushing mode out altogether.
// --ksdb-cache gives each of our tables a data cache and an index cache of KB
// kilobytes instead of the engine's defaults (SQLite keeps its own default).
// --ksdb-txn-memory sets the engine's transaction memory limit (64 MB by
// default): what a large transaction keeps of its changes in memory.
// W7 opens the tables once their folder has stood unchanged for a little
// over two seconds, as the program's start finds its folder: a folder that
// changed more recently is read again at every open, since a change within
// the same tick of its clock would not show in its time stamps
// (--fresh-opens times that case instead).  --opens-only runs W7 alone, for
// profiling an open without the other workloads' calls around it.
// --ksdb-only runs our journaled side alone, for profiling the workloads
// under callgrind without the other sides' runs.
// Prints, for each durability mode (no flushing; flushing on both sides), a
// row per workload with the times of every side: our engine with its commit
// journal, our engine with the journal switched off, and SQLite with a
// rollback journal (journal_mode=DELETE; without flushing also MEMORY, the
// journal kept in memory; with flushing also WAL, a write-ahead log with
// synchronous=FULL and NORMAL, what a user who tunes SQLite for speed
// would pick: reported, not a target); the ratios of ours to each of the
// others; and our peak memory.  Then, for the workloads that commit once per row (W2,
// W6), the file calls and syncs per commit of every side: ours from the
// engine's call counters, SQLite's from a counting wrapper of its default
// VFS (the WAL sides run on SQLite's own unix VFS, which has the shared
// memory a write-ahead log needs, and are not counted).  Each time is the least of the rounds (three by default), each round
// fresh child processes; the peak is the largest.  Compare ratios within
// one run: this machine is noisy.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_run.h"
#include "bench/ksdb_side.h"
#include "bench/sqlite_side.h"
#include "bench/workload.h"

namespace bench {

// Our side of W5 is a table filter on the unindexed Flag field, walked in
// physical order as the dataset layer walks a filtered table.
int64_t KsdbSide::ScanFlag(int32_t flag) {
  FCursor->SetIndexPos(ksdb::KSDB_PHYSICAL_ORDER);
  const std::string condition = "Flag = " + std::to_string(flag);
  const uint32_t filter =
      FCursor->AddFilter(&condition, nullptr, true, ksdb::TKSDBFilterCallback(), false, true, false, false);
  FCursor->ActivateFilter(filter);
  FCursor->SetToBegin();
  int64_t n = 0;
  while (FCursor->GetNextRecord(FRecord.data()) == 0) ++n;
  FCursor->DropFilter(filter);
  return n;
}

}  // namespace bench

namespace {

bool g_freshOpens = false;
bool g_opensOnly = false;
bool g_ksdbOnly = false;

constexpr int kWorkloads = 8;
const char* const kNames[kWorkloads] = {
    "W1 insert, one transaction", "W2 insert, a transaction each", "W3 primary-key look-ups",
    "W4 text-index look-ups",     "W5 scan keeping 10 %",          "W6 update, then delete",
    "W7 open 89 tables, first",   "W7 open 89 tables, again"};

// The commit-per-row workloads whose calls per commit are counted.
constexpr int kCounted = 3;
const char* const kCountedNames[kCounted] = {"W2 insert", "W6 update", "W6 delete"};

struct Result {
  double Seconds[kWorkloads] = {};
  int64_t Checks[kWorkloads] = {};  // counts both engines must agree on
  double CallsPerCommit[kCounted] = {};
  double SyncsPerCommit[kCounted] = {};
  long PeakKb = 0;
  int Failed = 0;
};

// The calls and syncs per commit of Body's Commits commits.
template <typename Side>
void CountCalls(Side& side, Result& r, int which, size_t commits, const std::function<void()>& body) {
  side.ClearCounts();
  body();
  const auto counts = side.Counts();
  r.CallsPerCommit[which] = commits > 0 ? static_cast<double>(counts.Calls) / static_cast<double>(commits) : 0;
  r.SyncsPerCommit[which] = commits > 0 ? static_cast<double>(counts.Syncs) / static_cast<double>(commits) : 0;
}

using ksbench::Time;

// W6: a share of the records updated, then as many deleted.
template <typename Side>
void RunChanges(Side& side, const std::vector<int32_t>& keys, int32_t n, int scale, Result& r) {
  std::vector<int32_t> changes(keys.begin(), keys.begin() + std::min(n, 10000 * scale));
  std::vector<int32_t> deletes = bench::ShuffledKeys(n, 11);
  deletes.resize(changes.size());
  r.Seconds[5] = Time([&] {
    CountCalls(side, r, 1, changes.size(), [&] { side.UpdateAmounts(changes); });
    CountCalls(side, r, 2, deletes.size(), [&] { side.DeleteKeys(deletes); });
  });
  r.Checks[5] = side.LookupKeys(keys);
}

// W7: 89 tables made, then opened twice.
template <typename Side>
void RunOpens(Side& side, Result& r) {
  side.CreateTables(89);
  if (!g_freshOpens) std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  // The first open of a table also enters it in the lock file; the second
  // finds everything in place.
  r.Seconds[6] = Time([&] { side.OpenTables(89); });
  r.Seconds[7] = Time([&] { side.OpenTables(89); });
}

template <typename Side>
void RunAll(Side& side, const std::vector<bench::Row>& rows, int scale, bool lean, Result& r) {
  const int32_t n = static_cast<int32_t>(rows.size());
  if (g_opensOnly) {
    std::fill(r.Seconds, r.Seconds + 6, -1.0);
    RunOpens(side, r);
    return;
  }
  side.CreateMain();
  r.Seconds[0] = Time([&] { side.Insert(rows, rows.size(), true); });
  r.Checks[0] = n;
  std::vector<int32_t> keys = bench::ShuffledKeys(n, 7);
  r.Seconds[2] = Time([&] { r.Checks[2] = side.LookupKeys(keys); });
  std::vector<std::string> names = bench::NameProbes(rows, n);
  r.Seconds[3] = Time([&] { r.Checks[3] = side.LookupNames(names); });
  r.Seconds[4] = Time([&] { r.Checks[4] = side.ScanFlag(3); });
  if (lean) {
    r.Seconds[5] = -1;
  } else {
    RunChanges(side, keys, n, scale, r);
  }
  side.CloseCursor();
  RunOpens(side, r);
}

// W2 runs on a table of its own: the first 10,000 rows (times the scale).
template <typename Side>
void RunSmallTransactions(Side& side, const std::vector<bench::Row>& rows, int scale, Result& r) {
  side.CreateMain();
  size_t count = std::min<size_t>(rows.size(), 10000 * static_cast<size_t>(scale));
  r.Seconds[1] = Time([&] { CountCalls(side, r, 0, count, [&] { side.Insert(rows, count, false); }); });
  r.Checks[1] = static_cast<int64_t>(count);
  side.CloseCursor();
}

// Runs Body in a child process and brings back its result.
Result InChild(const std::function<void(Result&)>& body) { return ksbench::RunInChild<Result>(body); }

// Folds another round into R: the least time of each workload, the largest
// peak, every failure; the counts must not differ between rounds.
void KeepLeast(Result& r, const Result& next) {
  for (int w = 0; w < kWorkloads; ++w) {
    r.Seconds[w] = std::min(r.Seconds[w], next.Seconds[w]);
    if (r.Checks[w] != next.Checks[w]) r.Failed = 1;
  }
  for (int c = 0; c < kCounted; ++c) {
    r.CallsPerCommit[c] = std::min(r.CallsPerCommit[c], next.CallsPerCommit[c]);
    r.SyncsPerCommit[c] = std::min(r.SyncsPerCommit[c], next.SyncsPerCommit[c]);
  }
  r.PeakKb = std::max(r.PeakKb, next.PeakKb);
  r.Failed += next.Failed;
}

// One side of a pass: its label and how to run it.
struct Side {
  std::string Label;
  std::function<void(Result&)> Run;
  bool Counted = true;  // its file calls are counted
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int scale = 1;
  int rounds = 3;
  bool leanFlush = false;
  bool noFlush = false;
  std::string base = "/tmp/ks_bench";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--scale" && i + 1 < argc) {
      scale = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--folder" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--lean-flush") {
      leanFlush = true;
    } else if (a == "--no-flush") {
      noFlush = true;
    } else if (a == "--ksdb-cache" && i + 1 < argc) {
      bench::KsdbCacheBytes() = std::max(8, std::atoi(argv[++i])) * 1024;
    } else if (a == "--ksdb-txn-memory" && i + 1 < argc) {
      bench::KsdbTransactionMemory() = int64_t{std::max(1, std::atoi(argv[++i]))} << 20;
    } else if (a == "--fresh-opens") {
      g_freshOpens = true;
    } else if (a == "--opens-only") {
      g_opensOnly = true;
    } else if (a == "--ksdb-only") {
      g_ksdbOnly = true;
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--scale N] [--folder DIR] [--rounds N] [--lean-flush] [--no-flush] [--ksdb-cache KB] [--ksdb-txn-memory MB] [--fresh-opens] [--opens-only] [--ksdb-only]\n", argv[0]);
      return 2;
    }
  }
  const std::vector<bench::Row> rows = bench::MakeRows(100000 * scale);
  std::printf("scale %dx: %zu records\n", scale, rows.size());
  if (bench::KsdbCacheBytes() > 0) {
    std::printf("our tables' data and index caches: %d KB each (SQLite's page cache: its default)\n",
                bench::KsdbCacheBytes() / 1024);
  }
  int failures = 0;
  for (bool flush : {false, true}) {
    if (flush && noFlush) break;
    std::printf("\n%s\n", flush ? "flushing on both sides (ForceBufferFlush true; synchronous=FULL)"
                                : "no flushing (ForceBufferFlush false; synchronous=OFF)");
    auto folder = [&](const std::string& side, const char* part) {
      std::string f = base + "/" + side + (flush ? "-flush" : "-noflush") + "-" + part;
      std::filesystem::remove_all(f);
      std::filesystem::create_directories(f);
      return f;
    };
    // Without the workloads that commit once per row there are no calls per
    // commit to show.
    const bool lean = (flush && leanFlush) || g_opensOnly;
    auto ours = [&](bool journal, const std::string& tag) {
      return [&, journal, tag](Result& r) {
        {
          bench::KsdbSide side(folder(tag, "main"), flush, journal);
          RunAll(side, rows, scale, lean, r);
        }
        if (lean) {
          r.Seconds[1] = -1;
          return;
        }
        bench::KsdbSide small(folder(tag, "small"), flush, journal);
        RunSmallTransactions(small, rows, scale, r);
      };
    };
    auto sqlite = [&](const std::string& mode, const std::string& synchronous = "") {
      return [&, mode, synchronous](Result& r) {
        const std::string tag = "sqlite-" + mode + synchronous;
        {
          bench::SqliteSide side(folder(tag, "main"), flush, mode, synchronous);
          RunAll(side, rows, scale, lean, r);
        }
        if (lean) {
          r.Seconds[1] = -1;
          return;
        }
        bench::SqliteSide small(folder(tag, "small"), flush, mode, synchronous);
        RunSmallTransactions(small, rows, scale, r);
      };
    };
    std::vector<Side> sides = {{"KSDB", ours(true, "ksdb")}};
    if (!g_ksdbOnly) sides.push_back({"KSDB nojnl", ours(false, "ksdb-nojournal")});
    if (!flush && !g_ksdbOnly) sides.push_back({"SQL MEMORY", sqlite("MEMORY")});
    if (!g_ksdbOnly) sides.push_back({flush ? "SQL DEL/FULL" : "SQL DEL/OFF", sqlite("DELETE")});
    if (flush && !g_ksdbOnly) {
      sides.push_back({"SQL WAL/FULL", sqlite("WAL", "FULL"), false});
      sides.push_back({"SQL WAL/NORM", sqlite("WAL", "NORMAL"), false});
    }
    std::vector<Result> results(sides.size());
    for (int round = 0; round < rounds; ++round) {
      for (size_t i = 0; i < sides.size(); ++i) {
        Result next = InChild(sides[i].Run);
        if (round == 0) {
          results[i] = next;
        } else {
          KeepLeast(results[i], next);
        }
      }
    }
    std::printf("%-32s", "workload");
    for (const Side& side : sides) std::printf(" %12s", (side.Label + " s").c_str());
    for (size_t i = 1; i < sides.size(); ++i) std::printf(" %12s", ("/" + sides[i].Label).c_str());
    std::printf(" %10s\n", "KSDB peak");
    for (int w = 0; w < kWorkloads; ++w) {
      if (results[0].Seconds[w] < 0) {
        std::printf("%-32s %12s\n", kNames[w], "-");
        continue;
      }
      std::printf("%-32s", kNames[w]);
      for (const Result& r : results) std::printf(" %12.4f", r.Seconds[w]);
      for (size_t i = 1; i < results.size(); ++i) {
        std::printf(" %12.2f", results[i].Seconds[w] > 0 ? results[0].Seconds[w] / results[i].Seconds[w] : 0.0);
      }
      bool differ = false;
      for (const Result& r : results) differ = differ || r.Checks[w] != results[0].Checks[w];
      if (differ) ++failures;
      std::printf(" %8.1f MB%s\n", results[0].PeakKb / 1024.0, differ ? "  (results differ)" : "");
    }
    if (!lean) {
      std::printf("%-32s", "calls / syncs per commit");
      for (const Side& side : sides) std::printf(" %12s", side.Label.c_str());
      std::printf("\n");
      for (int c = 0; c < kCounted; ++c) {
        std::printf("%-32s", kCountedNames[c]);
        for (size_t i = 0; i < results.size(); ++i) {
          char cell[32];
          std::snprintf(cell, sizeof cell, "%.1f / %.1f", results[i].CallsPerCommit[c], results[i].SyncsPerCommit[c]);
          std::printf(" %12s", sides[i].Counted ? cell : "-");
        }
        std::printf("\n");
      }
    }
    for (size_t i = 0; i < sides.size(); ++i) {
      std::printf("%s peak %.1f MB\n", sides[i].Label.c_str(), results[i].PeakKb / 1024.0);
      failures += results[i].Failed;
    }
  }
  std::filesystem::remove_all(base);
  return failures ? 1 : 0;
}
