// Power cuts: a run of flushed commits over two tables is cut at every write
// and at every sync, and the disk then holds only what was synced (all the
// writes since each file's last sync taken back, or a random subset of
// them), the folder only what its last sync made durable.  Every commit
// acknowledged before the cut is there, the one in flight is wholly there
// or wholly absent, and the tables verify clean.  The same again with a
// memory limit so small that every transaction spills its changed records,
// index pages and memo blocks to its temporary file, and every commit its
// writes to a temporary file and its before-images to the journal file.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdben/table_repair.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/child_process.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;
namespace fs = std::filesystem;

constexpr int32_t kCommits = 20;
// Fewer commits when they spill: each makes many more writes to cut at.
constexpr int32_t kSpillingCommits = 6;
constexpr int32_t kTeamRecords = 6;
constexpr uint16_t kMemo = 4;

class TLines : public TKSDBRepairLog {
 public:
  void LogMessage(const std::string& Message) override {
    if (Message.find("Verification of table") != 0) Text += Message + "\n";
  }
  std::string Text;
};

TTableOptions WithMemo() {
  TTableOptions options;
  options.ExtraFields = {MakeField(kMemo, "Memo", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
  return options;
}

// Code -> points of every record.
using TPoints = std::map<int32_t, int32_t>;

TPoints ReadPoints(TKSDBCursor& c) {
  TPoints points;
  ForEachRecord(c, "", [&](uint8_t* r) { points[ReadClubber(c, r).Code] = ReadClubber(c, r).Points; });
  return points;
}

// The two tables after the first K commits.
std::pair<TPoints, TPoints> Model(int32_t K) {
  TPoints club;
  TPoints team;
  for (int32_t code = 1; code <= kTeamRecords; ++code) team[code] = code;
  for (int32_t i = 1; i <= K; ++i) {
    club[100 + i] = i;
    team[i % kTeamRecords + 1] = 1000 + i;
  }
  return {club, team};
}

// Commit i: an append with a memo to Club, a change of one Team record.
// Spilled tells whether any of Club's files had blocks spilled before its
// commit.
void CommitOne(TKSDBDatabaseManager& Db, TKSDBCursor& Club, TKSDBCursor& Team, int32_t I, bool& Spilled) {
  Db.StartTransaction(false);
  std::vector<uint8_t> r = ClubRecord(Club, {"C" + std::to_string(I), 100 + I, I});
  const std::string memo(static_cast<size_t>(150 + 40 * (I % 7)), static_cast<char>('a' + I % 26));
  int32_t size = 0;
  Club.OpenBlob(kMemo, r.data(), KSDB_BLOB_READWRITE, false, false, size);
  Club.PutBlob(kMemo, r.data(), 0, memo.data(), static_cast<int32_t>(memo.size()));
  Club.AppendRecord(r.data());
  Club.FreeBlob(kMemo, r.data(), false, false);
  std::vector<uint8_t> t;
  if (!FindCode(Team, I % kTeamRecords + 1, t)) throw std::runtime_error("no team record");
  Team.GetCurrentRecord(t.data(), true);
  const int32_t points = 1000 + I;
  Team.PutField(3, t.data(), &points);
  Team.ModifyRecord(t.data());
  Spilled = std::max({Spilled, Club.TableManager()->DataFile().SpilledCount() > 0,
                      Club.TableManager()->IndexFile().SpilledCount() > 0,
                      Club.TableManager()->BlobFile().SpilledCount() > 0});
  Db.CommitTransaction(true, true, false);
}

// args: folder, "write" or "sync", n, seed, "1" to spill.  Runs the commits
// under the recorder, cut at the nth write or sync (none when 0); reports
// each acknowledged commit, and at the end the writes and syncs it made and
// whether a transaction spilled.
KS_CHILD(power_cut_child) {
  const bool spills = args.at(4) == "1";
  if (spills) {
    // A cache of one block per file, and no room for changes beyond it.
    TKSDBEngineManager& engine = *KSDBGetEngineManager();
    engine.SetTransactionMemoryLimit(1024);
    engine.SetMaxDataBufferCount(1);
    engine.SetMaxIndexBufferCount(1);
    engine.SetMaxBlobBufferCount(1);
  }
  TSession s(args.at(0));
  s.Session().SetForceBufferFlush(true);
  TKSDBCursor* club = s.Open("Club");
  TKSDBCursor* team = s.Open("Team");
  const int64_t n = std::stoll(args.at(2));
  KSDBDisarmFileFaults();
  KSDBStartPowerCutRecorder(static_cast<uint32_t>(std::stoul(args.at(3))));
  if (args.at(1) == "write") KSDBArmKillAtWrite(n, false);
  if (args.at(1) == "sync") KSDBArmKillAtSync(n);
  bool spilled = false;
  for (int32_t i = 1; i <= (spills ? kSpillingCommits : kCommits); ++i) {
    CommitOne(s.Db(), *club, *team, i, spilled);
    ChildWriteLine("acked " + std::to_string(i));
  }
  KSDBStopPowerCutRecorder();
  ChildWriteLine("counts " + std::to_string(KSDBFileFaultCalls(fkWrite)) + " " +
                 std::to_string(KSDBFileFaultCalls(fkFlush) + KSDBFileFaultCalls(fkFolderSync)) + " " +
                 (spilled ? "1" : "0"));
  std::_Exit(0);
}

class PowerCut : public ::testing::TestWithParam<bool> {};

TEST_P(PowerCut, EveryAcknowledgedCommitSurvivesAndTheOneInFlightIsWhole) {
  const bool spills = GetParam();
  const int32_t commits = spills ? kSpillingCommits : kCommits;
  TempDir templateDir;
  {
    TSession s(templateDir.path());
    CreateClubTable(s.Db(), "Club", WithMemo());
    CreateClubTable(s.Db(), "Team", WithMemo());
    TKSDBCursor* team = s.Open("Team");
    for (int32_t code = 1; code <= kTeamRecords; ++code) {
      std::vector<uint8_t> r = ClubRecord(*team, {"T" + std::to_string(code), code, code});
      team->AppendRecord(r.data());
    }
    team->Destroy();
  }
  int64_t writes = 0;
  int64_t syncs = 0;
  struct TCut {
    std::string Kind;
    int64_t N;
  };
  std::vector<TCut> cuts = {{"none", 0}};
  for (size_t at = 0; at < cuts.size(); ++at) {
    const TCut cut = cuts[at];
    // Every other cut takes back a random subset of the unsynced writes.
    const uint32_t seed = cut.N % 2 == 1 ? static_cast<uint32_t>(7919 * cut.N + 17) : 0;
    SCOPED_TRACE("cut at " + cut.Kind + " " + std::to_string(cut.N) + ", seed " + std::to_string(seed));
    TempDir dir;
    for (const auto& e : fs::directory_iterator(templateDir.path())) {
      fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
    }
    int32_t acked = 0;
    {
      ChildProcess child("power_cut_child",
                         {dir.path(), cut.Kind, std::to_string(cut.N), std::to_string(seed), spills ? "1" : "0"});
      for (;;) {
        std::string line;
        try {
          line = child.ReadLine();
        } catch (const std::exception&) {
          break;  // the child is gone
        }
        if (line.rfind("acked ", 0) == 0) {
          acked = std::stoi(line.substr(6));
        } else if (line.rfind("counts ", 0) == 0) {
          std::istringstream counts(line.substr(7));
          int spilled = 0;
          counts >> writes >> syncs >> spilled;
          EXPECT_EQ(spilled != 0, spills) << "whether the transactions spilled";
        } else {
          break;
        }
      }
      const int status = child.Wait();
      ASSERT_EQ(status, cut.N == 0 ? 0 : KSDB_KILLED_EXIT);
    }
    if (cut.Kind == "none") {
      ASSERT_EQ(acked, commits);
      for (int64_t n = 1; n <= writes; ++n) cuts.push_back({"write", n});
      for (int64_t n = 1; n <= syncs; ++n) cuts.push_back({"sync", n});
    }
    TSession s(dir.path());
    TKSDBCursor* club = nullptr;
    TKSDBCursor* team = nullptr;
    ASSERT_EQ(EngineErrorOf([&] {
                club = s.Open("Club");
                team = s.Open("Team");
              }),
              0);
    const TPoints clubPoints = ReadPoints(*club);
    const TPoints teamPoints = ReadPoints(*team);
    const int32_t present = static_cast<int32_t>(clubPoints.size());
    EXPECT_TRUE(present == acked || present == acked + 1) << present << " commits found, " << acked << " acknowledged";
    const auto [wantClub, wantTeam] = Model(present);
    EXPECT_EQ(clubPoints, wantClub);
    EXPECT_EQ(teamPoints, wantTeam);
    club->Destroy();
    team->Destroy();
    for (const char* table : {"Club", "Team"}) {
      TLines verify;
      EXPECT_TRUE(KSDBRepairTable(s.Db(), table, {.VerifyOnly = true}, &verify)) << table << "\n" << verify.Text;
      EXPECT_EQ(verify.Text, "") << table;
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(cuts.size(), static_cast<size_t>(2 * commits));
}

INSTANTIATE_TEST_SUITE_P(Transactions, PowerCut, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Spilling" : "InMemory"; });

}  // namespace
}  // namespace kstest
