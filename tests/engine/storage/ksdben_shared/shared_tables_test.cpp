// Three processes on two shared tables with the session's default settings
// (change detection not strict): each appends, modifies (its memo too) and
// deletes records of its own and scans both tables in index and physical
// order, checking every record and memo it sees.  Nobody may get an engine
// error but 8708 for a record deleted meanwhile, no scan may skip or repeat a
// record (a record another process moved past the cursor is met again, as a
// new version), every memo is whole and of its record, and the tables must
// verify clean afterwards.
//
// A few seconds by default; KS_SHARED_SECONDS=60 in the environment runs the
// long mode.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/ksdben/table_repair.h"
#include "tests/support/child_process.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

const char* const kTables[] = {"Troop", "Crew"};
constexpr uint16_t kMemoField = 4;

int Seconds() {
  const char* v = std::getenv("KS_SHARED_SECONDS");
  const int seconds = v != nullptr ? std::atoi(v) : 0;
  return seconds > 0 ? seconds : 3;
}

size_t MemoLength(int32_t Code, int32_t Points) { return 8 + static_cast<size_t>((Code * 131 + Points * 7) % 2600); }

// The memo a record with Code and Points carries: its length varies from a
// few bytes to several BLOB blocks, and its text names both values, so a memo
// read from another version of the record shows.
std::string MemoOf(int32_t Code, int32_t Points) {
  const std::string unit = "c" + std::to_string(Code) + "p" + std::to_string(Points) + ";";
  const size_t length = MemoLength(Code, Points);
  std::string memo;
  while (memo.size() < length) memo += unit;
  memo.resize(length);
  return memo;
}

// Whether Memo is the memo of record Code with some points.  A short memo
// cuts its unit short, so the points are not read from it but tried.
bool IsMemoOfSomeVersion(const std::string& Memo, int32_t Code) {
  for (int32_t points = 0; points < 1000; ++points) {
    if (MemoLength(Code, points) == Memo.size() && Memo == MemoOf(Code, points)) return true;
  }
  return false;
}

// One worker's view of one table: the records it owns (code -> points).
using TOwned = std::map<int32_t, int32_t>;

class TWorker {
 public:
  TWorker(const std::string& Folder, int32_t Id, uint32_t Seed) : FSession(Folder), FId(Id), FRandom(Seed) {
    for (const char* table : kTables) FCursors.push_back(FSession.Open(table));
    FOwned.resize(FCursors.size());
  }
  ~TWorker() {
    for (TKSDBCursor* c : FCursors) c->Destroy();
  }
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  void Run(std::chrono::steady_clock::time_point Until) {
    while (std::chrono::steady_clock::now() < Until && FProblems.size() < 20) {
      const size_t t = FRandom() % FCursors.size();
      const uint32_t op = FRandom() % 10;
      const char* name = op < 3 ? "append" : op < 5 ? "modify" : op < 6 ? "delete" : "scan";
      try {
        if (op < 3) Append(t);
        else if (op < 5) Modify(t);
        else if (op < 6) Delete(t);
        else Scan(t, FRandom() % 3);
      } catch (const EKSDBEngineError& e) {
        Problem(std::string(name) + " on " + kTables[t] + ": engine error " + std::to_string(e.ErrorCode()) +
                " " + e.what());
      }
    }
  }

  // "<appends> <modifies> <deletes> <scans>" and the problems, one a line.
  std::string Summary() const {
    return std::to_string(FCounts[0]) + " " + std::to_string(FCounts[1]) + " " + std::to_string(FCounts[2]) + " " +
           std::to_string(FCounts[3]);
  }
  const std::vector<std::string>& Problems() const { return FProblems; }
  const TOwned& Owned(size_t Table) const { return FOwned[Table]; }

 private:
  void Problem(const std::string& Text) { FProblems.push_back("worker " + std::to_string(FId) + ": " + Text); }

  void PutMemo(TKSDBCursor& C, std::vector<uint8_t>& Record, const std::string& Memo) {
    int32_t size = 0;
    C.OpenBlob(kMemoField, Record.data(), KSDB_BLOB_READWRITE, false, false, size);
    C.TruncateBlob(kMemoField, Record.data(), 0);
    C.PutBlob(kMemoField, Record.data(), 0, Memo.data(), static_cast<int32_t>(Memo.size()));
  }
  static void FreeMemo(TKSDBCursor& C, std::vector<uint8_t>& Record) {
    if (C.ValidBlobHandle(kMemoField, Record.data())) C.FreeBlob(kMemoField, Record.data(), false, false);
  }
  static std::string GetMemo(TKSDBCursor& C, std::vector<uint8_t>& Record) {
    int32_t size = 0;
    C.OpenBlob(kMemoField, Record.data(), KSDB_BLOB_READ, false, false, size);
    std::string value(static_cast<size_t>(size), '\0');
    int32_t actual = 0;
    if (size > 0) C.GetBlob(kMemoField, Record.data(), 0, value.data(), size, actual);
    C.FreeBlob(kMemoField, Record.data(), false, false);
    value.resize(static_cast<size_t>(actual));
    return value;
  }

  void Append(size_t T) {
    TKSDBCursor& c = *FCursors[T];
    const int32_t code = FId * 1000000 + ++FNextCode;
    const auto points = static_cast<int32_t>(FRandom() % 1000);
    std::vector<uint8_t> r = ClubRecord(c, {"W" + std::to_string(FId), code, points});
    PutMemo(c, r, MemoOf(code, points));
    c.AppendRecord(r.data());
    FreeMemo(c, r);
    FOwned[T][code] = points;
    ++FCounts[0];
  }

  int32_t PickOwned(size_t T) {
    if (FOwned[T].empty()) return 0;
    auto it = FOwned[T].begin();
    std::advance(it, static_cast<long>(FRandom() % FOwned[T].size()));
    return it->first;
  }

  void Modify(size_t T) {
    const int32_t code = PickOwned(T);
    if (code == 0) return Append(T);
    TKSDBCursor& c = *FCursors[T];
    std::vector<uint8_t> r;
    if (!FindCode(c, code, r)) return Problem("own record " + std::to_string(code) + " not found to modify");
    if (c.GetCurrentRecord(r.data(), true) != 0) return Problem("own record " + std::to_string(code) + " lost");
    const auto points = static_cast<int32_t>(FRandom() % 1000);
    c.PutField(3, r.data(), &points);
    PutMemo(c, r, MemoOf(code, points));
    c.ModifyRecord(r.data());
    FreeMemo(c, r);
    FOwned[T][code] = points;
    ++FCounts[1];
  }

  void Delete(size_t T) {
    const int32_t code = PickOwned(T);
    if (code == 0) return;
    TKSDBCursor& c = *FCursors[T];
    std::vector<uint8_t> r;
    if (!FindCode(c, code, r)) return Problem("own record " + std::to_string(code) + " not found to delete");
    c.DeleteRecord(r.data());
    FOwned[T].erase(code);
    ++FCounts[2];
  }

  // Order 0 ByCode, 1 ByPoints (descending, not unique), 2 physical.
  void Scan(size_t T, uint32_t Order) {
    TKSDBCursor& c = *FCursors[T];
    const std::string where = std::string(kTables[T]) + (Order == 0 ? " by code" : Order == 1 ? " by points" : " physically");
    if (Order == 0) c.SetIndexName("ByCode");
    else if (Order == 1) c.SetIndexName("ByPoints");
    else c.SetIndexPos(KSDB_PHYSICAL_ORDER);
    std::map<int32_t, int32_t> seen;  // code -> points when last met
    TOwned ownSeen;
    int32_t previousCode = 0;
    int32_t previousPoints = INT32_MAX;
    int32_t memoChecks = 0;
    std::vector<int32_t> vanished;
    std::vector<uint8_t> r(c.RecordSize());
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) {
      const TClubber m = ReadClubber(c, r.data());
      const bool own = m.Code / 1000000 == FId;
      // Between two reads another process may lower a record's points and so
      // move it past the cursor: only such a move lets a scan meet a record
      // again, and then as a later version of it.
      auto [met, first] = seen.emplace(m.Code, m.Points);
      if (!first) {
        if (Order != 1 || m.Points >= met->second) {
          return Problem(where + ": record " + std::to_string(m.Code) + " twice, points " +
                         std::to_string(met->second) + " then " + std::to_string(m.Points));
        }
        met->second = m.Points;
      }
      if (Order == 0 && m.Code <= previousCode) return Problem(where + ": " + std::to_string(m.Code) + " after " + std::to_string(previousCode));
      if (Order == 1 && m.Points > previousPoints) return Problem(where + ": points out of order at " + std::to_string(m.Code));
      previousCode = m.Code;
      previousPoints = m.Points;
      if (own) ownSeen[m.Code] = m.Points;
      // Every memo of our own records, a few of the others'.
      if (own) {
        if (GetMemo(c, r) != MemoOf(m.Code, m.Points)) {
          return Problem(where + ": memo of own record " + std::to_string(m.Code) + " differs");
        }
      } else if (++memoChecks % 8 == 0) {
        // Another process may have changed the record since the scan read
        // it: the memo is then that of its new version, whole.  Only a record
        // deleted meanwhile may answer 8708; anything else is a fault.
        try {
          if (!IsMemoOfSomeVersion(GetMemo(c, r), m.Code)) {
            return Problem(where + ": memo of record " + std::to_string(m.Code) + " is not one of its versions");
          }
        } catch (const EKSDBEngineError& e) {
          if (e.ErrorCode() != KSDB_KEYORRECDELETED) throw;
          vanished.push_back(m.Code);
        }
      }
    }
    // Codes are never used again, so a record found now was live at its 8708.
    for (int32_t code : vanished) {
      std::vector<uint8_t> found;
      if (FindCode(c, code, found)) return Problem(where + ": 8708 on the memo of live record " + std::to_string(code));
    }
    // Nobody else changes our records: the scan saw each exactly as we left it.
    if (ownSeen != FOwned[T]) {
      return Problem(where + ": saw " + std::to_string(ownSeen.size()) + " own records, expected " +
                     std::to_string(FOwned[T].size()));
    }
    ++FCounts[3];
  }

  TSession FSession;
  int32_t FId;
  std::mt19937 FRandom;
  std::vector<TKSDBCursor*> FCursors;
  std::vector<TOwned> FOwned;
  int32_t FNextCode = 0;
  int64_t FCounts[4] = {};
  std::vector<std::string> FProblems;
};

// args: folder, worker id, milliseconds to run.  Writes "problem <text>"
// lines, one "owned <table> <count> <sum>" a table and "done <counts>".
KS_CHILD(shared_worker) {
  try {
    const int32_t id = std::stoi(args.at(1));
    TWorker worker(args.at(0), id, static_cast<uint32_t>(id * 7919));
    ChildWriteLine("ready");
    if (ChildReadLine() != "go") return 1;
    worker.Run(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(args.at(2))));
    for (const std::string& p : worker.Problems()) ChildWriteLine("problem " + p);
    for (size_t t = 0; t < std::size(kTables); ++t) {
      int64_t sum = 0;
      for (const auto& [code, points] : worker.Owned(t)) sum += static_cast<int64_t>(code) * (points + 1);
      ChildWriteLine("owned " + std::string(kTables[t]) + " " + std::to_string(worker.Owned(t).size()) + " " +
                     std::to_string(sum));
    }
    ChildWriteLine("done " + worker.Summary());
  } catch (const std::exception& e) {
    ChildWriteLine(std::string("problem worker failed: ") + e.what());
    ChildWriteLine("done");
  }
  ChildReadLine();
  return 0;
}

TEST(SharedTables, ThreeProcessesReadBackWhatEveryoneCommitted) {
  TempDir dir;
  {
    TSession session(dir.path());
    TTableOptions options;
    options.ExtraFields = {MakeField(kMemoField, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
    for (const char* table : kTables) CreateClubTable(session.Db(), table, options);
  }
  const int seconds = Seconds();
  std::vector<std::unique_ptr<ChildProcess>> workers;
  for (int id = 1; id <= 3; ++id) {
    workers.push_back(std::make_unique<ChildProcess>(
        "shared_worker", std::vector<std::string>{dir.path(), std::to_string(id), std::to_string(seconds * 1000)}));
  }
  for (auto& w : workers) ASSERT_EQ(w->ReadLine(), "ready");
  for (auto& w : workers) w->Send("go");

  std::map<std::string, std::pair<int64_t, int64_t>> expected;  // table -> count, sum
  for (auto& w : workers) {
    for (;;) {
      const std::string line = w->ReadLine((seconds + 60) * 1000);
      std::istringstream in(line);
      std::string kind;
      in >> kind;
      if (kind == "done") {
        std::cout << "[ worker ] " << line << "\n";
        break;
      }
      if (kind == "problem") {
        ADD_FAILURE() << line.substr(8);
      } else if (kind == "owned") {
        std::string table;
        int64_t count = 0, sum = 0;
        in >> table >> count >> sum;
        expected[table].first += count;
        expected[table].second += sum;
      }
    }
    w->Send("quit");
    EXPECT_EQ(w->Wait(), 0);
  }

  TSession session(dir.path());
  for (const char* table : kTables) {
    TKSDBCursor* c = session.Open(table);
    const TContents contents = ReadContents(*c);
    int64_t sum = 0;
    for (const auto& [code, points] : contents) sum += static_cast<int64_t>(code) * (points + 1);
    EXPECT_EQ(static_cast<int64_t>(contents.size()), expected[table].first) << table;
    EXPECT_EQ(sum, expected[table].second) << table;
    c->Destroy();

    struct TLines : TKSDBRepairLog {
      void LogMessage(const std::string& Line) override { Text += Line + "\n"; }
      std::string Text;
    } log;
    EXPECT_TRUE(KSDBRepairTable(session.Db(), table, {.VerifyOnly = true}, &log)) << table << "\n" << log.Text;
  }
}

}  // namespace
}  // namespace kstest
