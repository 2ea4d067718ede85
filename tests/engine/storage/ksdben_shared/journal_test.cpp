// Journals left by a process killed in the middle of a commit (hot
// journals): whoever finds one rolls it back before reading the tables it
// names, and the tables are as before the commit.  And the journal's other
// rules: one bad CRC makes it void, a missing table is passed over, a
// process that cannot write waits and changes nothing, a network folder
// syncs every commit and reads headers past its cache.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/journal.h"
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

constexpr uint16_t kMemo = 4;

// Code -> points and memo, of every record in physical order.
using TRows = std::map<int32_t, std::pair<int32_t, std::string>>;

std::string Memo(int32_t code, int32_t version) {
  return std::string(static_cast<size_t>(200 + 50 * (code % 4)), static_cast<char>('a' + version)) +
         std::to_string(code);
}

void Post(TKSDBCursor& c, int32_t code, int32_t points, const std::string& memo) {
  std::vector<uint8_t> r = ClubRecord(c, {"N" + std::to_string(code), code, points});
  int32_t size = 0;
  c.OpenBlob(kMemo, r.data(), KSDB_BLOB_READWRITE, false, false, size);
  c.PutBlob(kMemo, r.data(), 0, memo.data(), static_cast<int32_t>(memo.size()));
  c.AppendRecord(r.data());
  c.FreeBlob(kMemo, r.data(), false, false);
}

void Change(TKSDBCursor& c, int32_t code, int32_t points) {
  std::vector<uint8_t> r;
  if (!FindCode(c, code, r)) throw std::runtime_error("no record " + std::to_string(code));
  c.GetCurrentRecord(r.data(), true);
  c.PutField(3, r.data(), &points);
  c.ModifyRecord(r.data());
}

TRows Rows(TKSDBCursor& c) {
  TRows rows;
  ForEachRecord(c, "", [&](uint8_t* r) {
    const TClubber m = ReadClubber(c, r);
    rows[m.Code] = {m.Points, ReadMemo(c, kMemo, r)};
  });
  return rows;
}

TRows Before() {
  TRows rows;
  for (int32_t code = 1; code <= 12; ++code) rows[code] = {code, Memo(code, 0)};
  return rows;
}

std::vector<std::string> Journals(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".jnl") names.push_back(e.path().filename().string());
  }
  return names;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TTableOptions WithMemo() {
  TTableOptions options;
  options.ExtraFields = {MakeField(kMemo, "Memo", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
  return options;
}

// The two tables' changes of one commit: a post on Club, or a transaction
// over Club and Team.
void MakeChanges(TKSDBDatabaseManager& db, TKSDBCursor& club, TKSDBCursor& team, bool transaction) {
  if (transaction) db.StartTransaction(false);
  Post(club, 50, 500, Memo(50, 1) + std::string(3000, 'z'));
  Change(club, 3, 33);
  if (transaction) {
    Post(team, 51, 510, Memo(51, 1));
    Change(team, 4, 44);
    db.CommitTransaction(false, true, false);
  }
}

// args: folder, "1" for the transaction.  Dies at the commit's second table
// write: its stamps and journal are written (one write each), and one table
// write already overwrote what the journal holds.
KS_CHILD(hot_journal_child) {
  TSession s(args.at(0));
  const bool transaction = args.at(1) == "1";
  TKSDBCursor* club = s.Open("Club");
  TKSDBCursor* team = s.Open("Team");
  KSDBArmKillAtWrite(transaction ? 5 : 4, false);
  (void)EngineErrorOf([&] { MakeChanges(s.Db(), *club, *team, transaction); });
  return 1;
}

// args: folder, then tables.  As the account "nobody", opens each table and
// reports "ok" or the error's text.
KS_CHILD(journal_access_child) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
    ChildWriteLine("cannot become nobody");
    return 1;
  }
  // A wait that happens fails the test rather than holding it long.
  KSDBGetEngineManager()->SetWriteLockTimeout(20);
  KSDBGetEngineManager()->SetReadLockTimeout(20);
  TSession s(args.at(0));
  for (size_t i = 1; i < args.size(); ++i) {
    try {
      TKSDBCursor* c = s.Open(args[i]);
      c->Destroy();
      ChildWriteLine("ok");
    } catch (const std::exception& e) {
      ChildWriteLine(e.what());
    }
  }
  return 0;
}

// args: folder.  Opens Club, reads it and reports its rows' points.
KS_CHILD(hot_journal_reader) {
  TSession s(args.at(0));
  TKSDBCursor* c = nullptr;
  const uint16_t code = EngineErrorOf([&] { c = s.Open("Club"); });
  if (code != 0) {
    ChildWriteLine("error " + std::to_string(code));
    return 0;
  }
  std::string line;
  for (const auto& [key, row] : Rows(*c)) line += std::to_string(key) + ":" + std::to_string(row.first) + " ";
  c->Destroy();
  ChildWriteLine(line);
  return 0;
}

class TRepairLines : public TKSDBRepairLog {
 public:
  void LogMessage(const std::string& Message) override { Text += Message + "\n"; }
  std::string Text;
};

class HotJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    TSession s(dir.path());
    for (const char* table : {"Club", "Team"}) {
      CreateClubTable(s.Db(), table, WithMemo());
      TKSDBCursor* c = s.Open(table);
      for (int32_t code = 1; code <= 12; ++code) Post(*c, code, code, Memo(code, 0));
      c->Destroy();
    }
    for (const auto& e : fs::directory_iterator(dir.path())) original[e.path().filename().string()] = Bytes(e.path());
  }
  void TearDown() override {
    KSDBDisarmFileFaults();
    KSDBSetJournalPeekHook({});
    KSDBSetNetworkOverride(-1);
    KSDBGetEngineManager()->SetReadLockTimeout(90);
  }

  // Runs the commit in a child killed half-way: a hot journal is left.
  void KillCommit(bool transaction) {
    ChildProcess child("hot_journal_child", {dir.path(), transaction ? "1" : "0"});
    ASSERT_EQ(child.Wait(), KSDB_KILLED_EXIT);
    ASSERT_EQ(Journals(dir.path()), std::vector<std::string>{"ksdb-0000.jnl"});
  }

  // The table files as they were before the commit: all bytes but the data
  // header's update stamp, which a rollback raises.
  void ExpectFilesAsBefore(const std::string& table) {
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      const std::string name = table + extension;
      std::string now = Bytes(dir.File(name));
      std::string was = original.at(name);
      ASSERT_EQ(now.size(), was.size()) << name;
      if (std::string(extension) == ".dat") {
        EXPECT_NE(now.substr(0, 4), was.substr(0, 4)) << "the stamp of " << name << " is raised";
        now.erase(0, 4);
        was.erase(0, 4);
      }
      size_t first = 0;
      while (first < now.size() && now[first] == was[first]) ++first;
      EXPECT_TRUE(now == was) << name << " differs first at " << first << " of " << now.size();
    }
  }

  void ExpectClubRolledBack(ChildProcess& Writer);
  void CutBetweenTwoOpens(bool TearHeader);

  // Every file of the folder, by name.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files[e.path().filename().string()] = Bytes(e.path());
    return files;
  }
  // The folder as Files has it again.
  void PutBack(const std::map<std::string, std::string>& Files) const {
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (Files.count(e.path().filename().string()) == 0) fs::remove(e.path());
    }
    for (const auto& [name, bytes] : Files) std::ofstream(dir.File(name), std::ios::binary | std::ios::trunc) << bytes;
  }

  TempDir dir;
  std::map<std::string, std::string> original;
};

TEST_F(HotJournal, AnOpenerRollsItBack) {
  KillCommit(true);
  TSession s(dir.path());
  TKSDBCursor* club = s.Open("Club");
  EXPECT_EQ(Rows(*club), Before());
  EXPECT_EQ(Journals(dir.path()), std::vector<std::string>{});
  club->Destroy();
  // Team is named by the same journal and was rolled back with Club.
  ExpectFilesAsBefore("Team");
}

TEST_F(HotJournal, AReaderAndAWriterThatHadTheTableOpenRollItBack) {
  for (bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "writer" : "reader");
    TSession s(dir.path());
    s.Session().SetStrictChangeDetection(true);
    TKSDBCursor* club = s.Open("Club");
    ASSERT_EQ(Rows(*club), Before());
    KillCommit(false);
    TRows expected = Before();
    if (writer) {
      Post(*club, 60, 600, Memo(60, 2));
      expected[60] = {600, Memo(60, 2)};
    }
    EXPECT_EQ(Rows(*club), expected);
    // The writer's own journal stays until it closes, invalid between commits.
    for (const std::string& name : Journals(dir.path())) {
      EXPECT_TRUE(writer) << name;
      EXPECT_EQ(Bytes(dir.File(name)).substr(0, KSDB_JOURNAL_HEADER_SIZE), std::string(KSDB_JOURNAL_HEADER_SIZE, '\0'));
    }
    if (writer) {
      // A rolled back commit took no ID: the next record has the one after the
      // last committed record's.
      std::vector<uint8_t> r;
      ASSERT_TRUE(FindCode(*club, 60, r));
      EXPECT_EQ(TKSDBCursor::GetRecordID(r.data()), 13);
    }
    club->Destroy();
    if (!writer) ExpectFilesAsBefore("Club");
    TRepairLines verify;
    EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
    // The next round starts from here.
    for (const auto& e : fs::directory_iterator(dir.path())) original[e.path().filename().string()] = Bytes(e.path());
  }
}

// The folder's list of journals is kept while the folder's time stamp
// stays, but a journal made within the same tick of the folder's clock as
// the change before it leaves the stamp as it was: a list taken while the
// stamp was that young is not kept.
TEST_F(HotJournal, AJournalMadeInTheTickOfTheLastListingIsFound) {
  auto setModified = [&](const struct timespec& when) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
  };
  struct timespec stamp {};
  ::clock_gettime(CLOCK_REALTIME, &stamp);
  stamp.tv_sec -= 1;
  setModified(stamp);
  TSession s(dir.path());
  s.Session().SetStrictChangeDetection(true);
  TKSDBCursor* club = s.Open("Club");
  ASSERT_EQ(Rows(*club), Before());
  KillCommit(false);
  setModified(stamp);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(Rows(*club), Before());
  club->Destroy();
  EXPECT_EQ(Journals(dir.path()), std::vector<std::string>{});
  ExpectFilesAsBefore("Club");
}

TEST_F(HotJournal, AProcessTakingTheDeadOwnersSlotRollsItBack) {
  KillCommit(false);
  TSession s(dir.path());
  // A commit on Team alone: Team's journal search passes the journal by (it
  // names only Club); the slot it then takes holds it.
  TKSDBCursor* team = s.Open("Team");
  Change(*team, 5, 55);
  team->Destroy();
  ExpectFilesAsBefore("Club");
}

// Whoever looks for hot journals holds each journal file open for a
// moment, the one of a slot that another process is taking included.
TEST_F(HotJournal, ACommitTakesASlotWhoseFileAnotherHoldsOpen) {
  const fs::path leftover = dir.File("ksdb-0000.jnl");
  std::ofstream(leftover, std::ios::binary) << std::string(KSDB_JOURNAL_HEADER_SIZE + 100, '\0');
  const int32_t reader = KSDBFileOpen(leftover.string(), true, false, false, false);
  ASSERT_GT(reader, 0);
  {
    TSession s(dir.path());
    TKSDBCursor* team = s.Open("Team");
    EXPECT_EQ(EngineErrorOf([&] { Change(*team, 5, 55); }), 0);
    EXPECT_EQ(EngineErrorOf([&] { Change(*team, 6, 66); }), 0);
    team->Destroy();
  }
  KSDBFileClose(reader);
  TSession s(dir.path());
  TKSDBCursor* team = s.Open("Team");
  TRows expected = Before();
  expected[5].first = 55;
  expected[6].first = 66;
  EXPECT_EQ(Rows(*team), expected);
  team->Destroy();
}

// args: folder, "slot" or "lock".  Appends a record to Team, counting the
// writes of its commit, and with "lock" closes that session (its journal
// then goes) and takes Club's write lock in a new one; with "slot" the
// session and its slot stay, the journal invalid between commits.  Says
// "ready", and at the parent's word appends a record to Club, dying just
// before the commit's last table write, the data header's: the record and
// its index entries are in the files, the header's counts are not.
KS_CHILD(journal_cut_writer) {
  const bool lock = args.at(1) == "lock";
  auto s = std::make_unique<TSession>(args.at(0));
  TKSDBCursor* team = s->Open("Team");
  KSDBArmFileFault(fkWrite, 0);
  team->AppendRecord(ClubRecord(*team, {"N40", 40, 400}).data());
  const int64_t writes = KSDBFileFaultCalls(fkWrite);
  KSDBDisarmFileFaults();
  if (lock) {
    team->Destroy();
    s = std::make_unique<TSession>(args.at(0));
  }
  TKSDBCursor* club = s->Open("Club");
  if (lock) club->WriteLockTable();
  ChildWriteLine("ready");
  (void)ChildReadLine();
  // The last two writes are the data header and the journal's invalidation.
  KSDBArmKillAtWrite(writes - 2, false);
  (void)EngineErrorOf([&] { club->AppendRecord(ClubRecord(*club, {"N50", 50, 500}).data()); });
  return 1;
}

// args: folder.  With Club and Team open, commits a transaction that
// changes Club alone, counting its writes, says "ready", and at the
// parent's word runs another like it that dies just before its last table
// write.
KS_CHILD(journal_one_table_child) {
  TSession s(args.at(0));
  TKSDBCursor* club = s.Open("Club");
  TKSDBCursor* team = s.Open("Team");
  (void)team;
  KSDBArmFileFault(fkWrite, 0);
  s.Db().StartTransaction(false);
  Change(*club, 4, 44);
  s.Db().CommitTransaction(false, true, false);
  const int64_t writes = KSDBFileFaultCalls(fkWrite);
  KSDBDisarmFileFaults();
  ChildWriteLine("ready");
  (void)ChildReadLine();
  KSDBArmKillAtWrite(writes - 2, false);
  (void)EngineErrorOf([&] {
    s.Db().StartTransaction(false);
    Change(*club, 3, 33);
    s.Db().CommitTransaction(false, true, false);
  });
  return 1;
}

// A transaction's commit that is cut short names in its journal only the
// tables it writes.  Team, open in the transaction but unchanged, keeps its
// stamp, so this process, which had it open before, commits to it without
// a look for journals; the rollback of Club's commit must then leave Team
// as this process left it.
TEST_F(HotJournal, ATableACutTransactionDidNotWriteIsNotRolledBack) {
  ChildProcess child("journal_one_table_child", {dir.path()});
  ASSERT_EQ(child.ReadLine(), "ready");
  original = Snapshot();
  // A commit of this process first: it holds a slot of its own then.
  TSession s(dir.path());
  TKSDBCursor* team = s.Open("Team");
  Change(*team, 5, 55);
  child.Send("commit");
  ASSERT_EQ(child.Wait(), KSDB_KILLED_EXIT);
  Post(*team, 60, 600, Memo(60, 1));
  team->Destroy();
  {
    TSession other(dir.path());
    TKSDBCursor* club = other.Open("Club");
    TRows expected = Before();
    expected[4].first = 44;
    EXPECT_EQ(Rows(*club), expected);
    club->Destroy();
  }
  EXPECT_EQ(Journals(dir.path()), std::vector<std::string>{"ksdb-0001.jnl"}) << "this process's own stays";
  ExpectFilesAsBefore("Club");
  team = s.Open("Team");
  TRows expected = Before();
  expected[5].first = 55;
  expected[60] = {600, Memo(60, 1)};
  EXPECT_EQ(Rows(*team), expected);
  team->Destroy();
  TRepairLines verify;
  EXPECT_TRUE(KSDBRepairTable(s.Db(), "Team", {.VerifyOnly = true}, &verify)) << verify.Text;
}

// Club after the writer's commit was cut short: as before it, verified, and
// no journal left.
void HotJournal::ExpectClubRolledBack(ChildProcess& Writer) {
  EXPECT_EQ(Writer.Wait(), KSDB_KILLED_EXIT);
  TSession s(dir.path());
  TKSDBCursor* club = nullptr;
  EXPECT_EQ(EngineErrorOf([&] { club = s.Open("Club"); }), 0);
  if (club != nullptr) {
    EXPECT_EQ(Rows(*club), Before());
    club->Destroy();
  }
  EXPECT_EQ(Journals(dir.path()), std::vector<std::string>{});
  ExpectFilesAsBefore("Club");
  TRepairLines verify;
  EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
}

// Opening Team, this process reads the header of the writer's journal,
// invalid between two commits; before it tries the owner byte, the writer
// writes a journal, half its commit and dies.  The byte is free then and
// the file holds a hot journal: the one who takes the byte reads the
// journal again and rolls it back, rather than remove it as the leftover
// it read.
TEST_F(HotJournal, AJournalThatTurnsHotAfterItsHeaderWasReadIsRolledBack) {
  ChildProcess writer("journal_cut_writer", {dir.path(), "slot"});
  ASSERT_EQ(writer.ReadLine(), "ready");
  bool cut = false;
  KSDBSetJournalPeekHook([&](int32_t) {
    if (std::exchange(cut, true)) return;
    writer.Send("commit");
    EXPECT_EQ(writer.Wait(), KSDB_KILLED_EXIT);
  });
  {
    TSession s(dir.path());
    EXPECT_EQ(EngineErrorOf([&] { s.Open("Team")->Destroy(); }), 0);
  }
  KSDBSetJournalPeekHook({});
  ASSERT_TRUE(cut);
  ExpectClubRolledBack(writer);
}

// The writer's journal is in the folder, invalid between two commits, when
// this process opens Club and closes it again; then the writer begins a
// commit to Club and dies in it.  The folder's listing is as it was, but
// Club's header has moved: the next open looks through the journals, also
// when the cut left a header that cannot be read (here its signature torn),
// and rolls the commit back.
void HotJournal::CutBetweenTwoOpens(bool TearHeader) {
  ChildProcess writer("journal_cut_writer", {dir.path(), "slot"});
  ASSERT_EQ(writer.ReadLine(), "ready");
  {
    TSession s(dir.path());
    TKSDBCursor* club = s.Open("Club");
    EXPECT_EQ(Rows(*club), Before());
    club->Destroy();
  }
  writer.Send("commit");
  ASSERT_EQ(writer.Wait(), KSDB_KILLED_EXIT);
  if (TearHeader) {
    std::fstream data(dir.File("Club.dat"), std::ios::binary | std::ios::in | std::ios::out);
    data.seekp(9);
    data << std::string(16, '\xA5');
  }
  ExpectClubRolledBack(writer);
}

TEST_F(HotJournal, AJournalThatTurnsHotBetweenTwoOpensIsRolledBack) { CutBetweenTwoOpens(false); }

TEST_F(HotJournal, ACommitCutBetweenTwoOpensWithTheHeaderTornIsRolledBack) { CutBetweenTwoOpens(true); }

// A table opened again while its header is as the last look through the
// journals left it looks through none: another process's journal costs
// its open nothing, and the open is its files' and its lock's calls alone.
TEST_F(HotJournal, AnOpenOfAnUnchangedTableLooksThroughNoJournal) {
  auto callsOfAnOpen = [&] {
    TSession s(dir.path());
    KSDBClearFileCallCounts();
    TKSDBCursor* club = s.Open("Club");
    const int64_t calls = KSDBFileCallCounts().Calls;
    club->Destroy();
    return calls;
  };
  // The first open after the table's last change looks through the folder.
  callsOfAnOpen();
  const int64_t alone = callsOfAnOpen();
  ChildProcess writer("journal_cut_writer", {dir.path(), "slot"});
  ASSERT_EQ(writer.ReadLine(), "ready");
  ASSERT_EQ(Journals(dir.path()).size(), 1u);
  EXPECT_EQ(callsOfAnOpen(), alone) << "with the writer's journal in the folder";
  // The three files' opens and first reads, the index definitions, the
  // cursor's first record, page and BLOB block, and the read locks.
  EXPECT_LE(alone, 15);
}

// An opener whose search finds nothing hot (only the leftover of a slot
// nobody owns, which it removes) waits for the table's lock while the
// writer, which holds the write lock, begins its commit and dies in it.
// The journals are looked for under the lock, before the headers are read.
TEST_F(HotJournal, ACommitCutShortWhileAnOpenerWaitsForTheLockIsRolledBack) {
  ChildProcess writer("journal_cut_writer", {dir.path(), "lock"});
  ASSERT_EQ(writer.ReadLine(), "ready");
  const fs::path leftover = dir.File("ksdb-0007.jnl");
  std::ofstream(leftover, std::ios::binary) << std::string(KSDB_JOURNAL_HEADER_SIZE, '\0');
  // The writer goes on once the opener's search is over, or, since an
  // opener that searches under the lock waits for the writer first, after
  // half a second.
  std::thread starter([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (fs::exists(leftover) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    writer.Send("commit");
  });
  uint16_t code = 0;
  {
    TSession s(dir.path());
    code = EngineErrorOf([&] { s.Open("Club")->Destroy(); });
  }
  starter.join();
  EXPECT_EQ(code, 0);
  ExpectClubRolledBack(writer);
}

TEST_F(HotJournal, TwoFindersAtOnceBothReadTheStateBefore) {
  KillCommit(true);
  ChildProcess first("hot_journal_reader", {dir.path()});
  ChildProcess second("hot_journal_reader", {dir.path()});
  std::string want;
  for (const auto& [code, row] : Before()) want += std::to_string(code) + ":" + std::to_string(row.first) + " ";
  EXPECT_EQ(first.ReadLine(), want);
  EXPECT_EQ(second.ReadLine(), want);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(Journals(dir.path()), std::vector<std::string>{});
}

// A hot journal that cannot be read whole (cut short, or one bad byte under a
// checksum) while the pages it holds whole show that its commit wrote the
// table is neither removed nor applied: the table refuses to open with 8966,
// naming the journal, and its repair puts back what the journal holds whole
// and removes it after.  (One whose writing was cut short, its commit not
// begun on the tables, is removed: Kill/KilledCommit.)
TEST_F(HotJournal, ADamagedOneIsKeptAndTheRepairIsTheWayOn) {
  const std::string hot = [&] {
    KillCommit(false);
    return Bytes(dir.File("ksdb-0000.jnl"));
  }();
  const std::map<std::string, std::string> cutFolder = Snapshot();
  struct TDamage {
    const char* Name;
    std::function<std::string(std::string)> Apply;
  };
  const std::vector<TDamage> damages = {
      {"cut inside its last pages", [](std::string b) { return b.substr(0, b.size() - 100); }},
      {"one bad byte in its last pages",
       [](std::string b) {
         b[b.size() - 50] ^= 0x5A;
         return b;
       }},
  };
  ASSERT_GT(hot.size(), static_cast<size_t>(KSDB_JOURNAL_HEADER_SIZE + 600));
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(damage.Name);
    PutBack(cutFolder);
    const fs::path journal = dir.File("ksdb-0000.jnl");
    const std::string damaged = damage.Apply(hot);
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << damaged;
    std::map<std::string, std::string> cut;
    for (const char* name : {"Club.dat", "Club.idx", "Club.blb"}) cut[name] = Bytes(dir.File(name));
    {
      TSession s(dir.path());
      TKSDBCursor* club = nullptr;
      std::string message;
      try {
        club = s.Open("Club");
      } catch (const std::exception& e) {
        message = e.what();
      }
      if (club != nullptr) club->Destroy();
      EXPECT_NE(message.find("8966"), std::string::npos) << message;
      EXPECT_NE(message.find("ksdb-0000.jnl"), std::string::npos) << message;
      EXPECT_NE(message.find("needs repair"), std::string::npos) << message;
      for (const auto& [name, was] : cut) EXPECT_TRUE(Bytes(dir.File(name)) == was) << name;
      EXPECT_TRUE(Bytes(journal) == damaged);
    }
    {
      TSession s(dir.path());
      TRepairLines log;
      KSDBRepairTable(s.Db(), "Club", {}, &log);
      EXPECT_EQ(Journals(dir.path()), std::vector<std::string>{}) << log.Text;
      TRepairLines verify;
      EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
      TKSDBCursor* club = s.Open("Club");
      const TRows rows = Rows(*club);
      club->Destroy();
      for (const auto& [code, row] : Before()) {
        ASSERT_EQ(rows.count(code), 1u) << code;
        if (code != 3) {
          EXPECT_EQ(rows.at(code), row) << code;
        }
      }
    }
  }
}

// A hot journal of another account that this one may not write stops the
// open of a table it names at once, naming the journal and the permission;
// a table it does not name opens.  Unreadable, it stops every table.
TEST_F(HotJournal, AJournalThisAccountMayNotWriteIsNamedAtOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second account needs root";
  KillCommit(false);
  for (fs::path p = dir.path(); p != p.root_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
  }
  fs::permissions(dir.path(), fs::perms::all);
  for (const auto& e : fs::directory_iterator(dir.path())) {
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  }
  const fs::path journal = dir.File("ksdb-0000.jnl");
  struct TCase {
    fs::perms Mode;
    const char* Table;
    const char* Expected;  // "ok", or what the error says
  };
  const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
  const fs::perms closed = fs::perms::owner_read | fs::perms::owner_write;
  for (const TCase& c : {TCase{readable, "Club", "cannot be opened for writing: Permission denied"},
                         TCase{readable, "Team", "ok"},
                         TCase{closed, "Team", "cannot be opened for writing: Permission denied"}}) {
    SCOPED_TRACE(c.Table);
    fs::permissions(journal, c.Mode);
    ChildProcess child("journal_access_child", {dir.path(), c.Table});
    const std::string line = child.ReadLine();
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_NE(line.find(c.Expected), std::string::npos) << line;
    if (std::string(c.Expected) != "ok") {
      EXPECT_NE(line.find("ksdb-0000.jnl"), std::string::npos) << line;
    }
    EXPECT_EQ(Journals(dir.path()), std::vector<std::string>{"ksdb-0000.jnl"});
  }
  // The account that may write it rolls it back.
  TSession s(dir.path());
  TKSDBCursor* club = s.Open("Club");
  EXPECT_EQ(Rows(*club), Before());
  club->Destroy();
}

// A writer cut short in a commit after an exclusive opener searched for
// journals and before it held the table: the exclusive open finds the
// journal once it holds the table, and reads the table rolled back.
TEST_F(HotJournal, AnExclusiveOpenRollsBackACommitCutShortAfterItsSearch) {
  struct TRestore {
    ~TRestore() { KSDBSetExclusiveOpenHook({}); }
  } restore;
  const std::map<std::string, std::string> before = Snapshot();
  using TOpen = std::function<void(TSession&)>;
  const std::vector<std::pair<const char*, TOpen>> opens = {
      {"verify",
       [](TSession& s) {
         TRepairLines verify;
         EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
       }},
      {"repair",
       [](TSession& s) {
         TRepairLines log;
         EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {}, &log)) << log.Text;
       }},
      {"exclusive cursor",
       [](TSession& s) {
         TKSDBCursor* club = s.Open("Club", true);
         EXPECT_EQ(Rows(*club), Before());
         club->Destroy();
       }},
  };
  for (const auto& [name, open] : opens) {
    SCOPED_TRACE(name);
    PutBack(before);
    bool cut = false;
    KSDBSetExclusiveOpenHook([&](const std::string& table) {
      if (cut || table != "Club") return;
      cut = true;
      KillCommit(false);
    });
    {
      TSession s(dir.path());
      open(s);
    }
    KSDBSetExclusiveOpenHook({});
    EXPECT_TRUE(cut);
    EXPECT_EQ(Journals(dir.path()), std::vector<std::string>{});
    TSession s(dir.path());
    TKSDBCursor* club = s.Open("Club");
    EXPECT_EQ(Rows(*club), Before());
    club->Destroy();
  }
}

// Every read of an open that finds a hot journal fails in turn, once.  A
// read that failed tells nothing of the journal: the open that raises
// leaves it, and the tables, for the next one, which rolls it back.
TEST_F(HotJournal, AFailedReadNeverRemovesAHotJournal) {
  KillCommit(false);
  const std::map<std::string, std::string> cut = Snapshot();
  int64_t reads = 0;
  for (int64_t n = 0; n <= reads && !HasFailure(); ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
    PutBack(cut);
    {
      TSession s(dir.path());
      // Read 0 fails none and counts the open's reads.
      KSDBArmFileFault(fkRead, n);
      (void)EngineErrorOf([&] { s.Open("Club")->Destroy(); });
      if (n == 0) reads = KSDBFileFaultCalls(fkRead);
      KSDBDisarmFileFaults();
    }
    TSession s(dir.path());
    TKSDBCursor* club = s.Open("Club");
    EXPECT_EQ(Rows(*club), Before());
    club->Destroy();
    EXPECT_EQ(Journals(dir.path()), std::vector<std::string>{});
    ExpectFilesAsBefore("Club");
  }
  EXPECT_GT(reads, 3);
}

TEST_F(HotJournal, AMissingTableIsPassedOverAndTheOthersRestored) {
  KillCommit(true);
  for (const char* extension : {".dat", ".idx", ".blb"}) fs::remove(dir.File(std::string("Team") + extension));
  TSession s(dir.path());
  std::vector<std::string> log;
  s.Db().OnLog = [&](const std::string& line) { log.push_back(line); };
  TKSDBCursor* club = s.Open("Club");
  EXPECT_EQ(Rows(*club), Before());
  club->Destroy();
  EXPECT_EQ(log, std::vector<std::string>{
                     "Journal ksdb-0000.jnl names the table 'Team', which is missing; passed over"});
  ExpectFilesAsBefore("Club");
}

TEST_F(HotJournal, AFinderThatCannotWriteWaitsThenRaisesChangingNothing) {
  KillCommit(false);
  std::map<std::string, std::string> cut;
  for (const auto& e : fs::directory_iterator(dir.path())) cut[e.path().filename().string()] = Bytes(e.path());
  // Without write access to the lock file the database opens read-only.
  for (const auto& [name, bytes] : cut) fs::permissions(dir.File(name), fs::perms::owner_read | fs::perms::group_read);
  KSDBGetEngineManager()->SetReadLockTimeout(1);
  uint16_t code = 0;
  {
    TSession s(dir.path());
    ASSERT_TRUE(s.Db().ReadOnly());
    code = EngineErrorOf([&] { s.Open("Club")->Destroy(); });
  }
  for (const auto& [name, bytes] : cut) {
    fs::permissions(dir.File(name), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  EXPECT_EQ(code, KSDB_READLOCK);
  for (const auto& [name, was] : cut) EXPECT_TRUE(Bytes(dir.File(name)) == was) << name;
}

// A commit whose before-images pass the memory limit writes them on into
// the journal file as it reads them, and rolls back from the file; the
// writes it takes from the flushes past the limit wait in a temporary file.
// Every write of the commit fails in turn, from the folder as it was: the
// commit that raises leaves both tables as before and its journal invalid
// (rolled back at once, not left for others); one that passes (a spill
// write that failed keeps its bytes in memory) holds every change.
TEST_F(HotJournal, BeforeImagesAndWritesPastTheMemoryLimitGoOnInFiles) {
  constexpr int64_t kLimit = 1024;
  KSDBSetJournalMemoryLimit(kLimit);
  struct Restore {
    ~Restore() {
      KSDBDisarmFileFaults();
      KSDBSetJournalMemoryLimit(0);
    }
  } restore;
  TRows after = Before();
  for (int32_t code = 1; code <= 12; ++code) after[code].first = 100 + code;
  TRows teamAfter = after;
  after[60] = {600, Memo(60, 3) + std::string(5000, 'y')};
  int64_t calls = 0;
  int32_t raised = 0;
  for (int64_t n = 0; n <= calls && !HasFailure(); ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(calls));
    PutBack(original);
    TSession s(dir.path());
    TKSDBCursor* club = s.Open("Club");
    TKSDBCursor* team = s.Open("Team");
    s.Db().StartTransaction(false);
    for (int32_t code = 1; code <= 12; ++code) {
      Change(*club, code, 100 + code);
      Change(*team, code, 100 + code);
    }
    Post(*club, 60, 600, Memo(60, 3) + std::string(5000, 'y'));
    // Write 0 fails none and counts the commit's writes.
    KSDBArmFileFault(fkWrite, n);
    const uint16_t code = EngineErrorOf([&] { s.Db().CommitTransaction(false, true, false); });
    if (n == 0) calls = KSDBFileFaultCalls(fkWrite);
    KSDBDisarmFileFaults();
    if (code != 0) {
      ++raised;
      (void)EngineErrorOf([&] { s.Db().RollbackTransaction(false); });
      ASSERT_EQ(Journals(dir.path()), std::vector<std::string>{"ksdb-0000.jnl"});
      EXPECT_EQ(Bytes(dir.File("ksdb-0000.jnl")).substr(0, KSDB_JOURNAL_HEADER_SIZE),
                std::string(KSDB_JOURNAL_HEADER_SIZE, '\0'));
    } else if (n == 0) {
      EXPECT_GT(fs::file_size(dir.File("ksdb-0000.jnl")), static_cast<uintmax_t>(4 * kLimit))
          << "the before-images did not pass the limit";
    }
    EXPECT_EQ(Rows(*club), code == 0 ? after : Before());
    EXPECT_EQ(Rows(*team), code == 0 ? teamAfter : Before());
    club->Destroy();
    team->Destroy();
    TRepairLines verify;
    EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
  }
  EXPECT_GT(calls, 10);
  EXPECT_GT(raised, 0);
}

// A memo written again, longer or shorter, while the commit's writes pass
// the memory limit: the blocks the first post took are read back from the
// table as the spill file holds them.
TEST_F(HotJournal, AMemoPostedAgainPastTheMemoryLimitReadsBack) {
  KSDBSetJournalMemoryLimit(1024);
  struct Restore {
    ~Restore() { KSDBSetJournalMemoryLimit(0); }
  } restore;
  TSession s(dir.path());
  TKSDBCursor* club = s.Open("Club");
  TRows expected = Before();
  for (bool transaction : {false, true}) {
    SCOPED_TRACE(transaction);
    if (transaction) s.Db().StartTransaction(false);
    for (const std::string& memo : {std::string(6000, 'p'), std::string(9000, 'q'), std::string(300, 'r'),
                                    std::string(7000, 's')}) {
      SCOPED_TRACE(memo.size());
      for (int32_t code : {3, transaction ? 61 : 60}) {
        std::vector<uint8_t> r;
        if (!FindCode(*club, code, r)) {
          Post(*club, code, code, memo);
        } else {
          club->GetCurrentRecord(r.data(), true);
          int32_t size = 0;
          club->OpenBlob(kMemo, r.data(), KSDB_BLOB_READWRITE, false, false, size);
          club->TruncateBlob(kMemo, r.data(), 0);
          club->PutBlob(kMemo, r.data(), 0, memo.data(), static_cast<int32_t>(memo.size()));
          club->ModifyRecord(r.data());
          club->FreeBlob(kMemo, r.data(), false, false);
        }
        expected[code] = {code, memo};
      }
      ASSERT_EQ(Rows(*club), expected);
    }
    if (transaction) s.Db().CommitTransaction(false, true, false);
    ASSERT_EQ(Rows(*club), expected);
  }
  club->Destroy();
  TRepairLines verify;
  EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
}

// --- Formats unchanged ----------------------------------------------------------------

// A script of posts and transactions over both tables.
void RunScript(const std::string& folder) {
  TSession s(folder);
  TKSDBCursor* club = s.Open("Club");
  TKSDBCursor* team = s.Open("Team");
  for (int32_t code = 20; code < 26; ++code) Post(*club, code, code, Memo(code, 2));
  Change(*club, 2, 22);
  s.Db().StartTransaction(false);
  for (int32_t code = 30; code < 34; ++code) Post(*team, code, code, Memo(code, 3) + std::string(1500, 'k'));
  Change(*club, 5, 55);
  Change(*team, 6, 66);
  s.Db().CommitTransaction(true, true, false);
  std::vector<uint8_t> r;
  ASSERT_TRUE(FindCode(*club, 7, r));
  club->DeleteRecord(r.data());
  club->Destroy();
  team->Destroy();
}

// The file's bytes without the update stamps and the data header's time of
// the last update.
std::string WithoutStamps(const fs::path& file) {
  std::string bytes = Bytes(file);
  if (bytes.size() >= 4) bytes.replace(0, 4, 4, '\0');
  if (file.extension() == ".dat" && bytes.size() >= 71) bytes.replace(63, 8, 8, '\0');
  return bytes;
}

TEST_F(HotJournal, JournalingLeavesTheTableFilesAsWithoutIt) {
  TempDir without;
  for (const auto& e : fs::directory_iterator(dir.path())) fs::copy_file(e.path(), fs::path(without.path()) / e.path().filename());
  RunScript(dir.path());
  KSDBSetJournaling(false);
  RunScript(without.path());
  KSDBSetJournaling(true);
  for (const char* table : {"Club", "Team"}) {
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      const std::string name = std::string(table) + extension;
      EXPECT_TRUE(WithoutStamps(dir.File(name)) == WithoutStamps(without.File(name))) << name;
    }
  }
  // Closed, the folder holds no journal; opened, read and verified, it
  // gains no file.
  auto names = [&] {
    std::vector<std::string> list;
    for (const auto& e : fs::directory_iterator(dir.path())) list.push_back(e.path().filename().string());
    std::sort(list.begin(), list.end());
    return list;
  };
  EXPECT_EQ(Journals(dir.path()), std::vector<std::string>{});
  const std::vector<std::string> before = names();
  TSession s(dir.path());
  for (const char* table : {"Club", "Team"}) {
    TKSDBCursor* c = s.Open(table);
    EXPECT_FALSE(Rows(*c).empty());
    c->Destroy();
    TRepairLines verify;
    EXPECT_TRUE(KSDBRepairTable(s.Db(), table, {.VerifyOnly = true}, &verify)) << verify.Text;
  }
  EXPECT_EQ(names(), before);
}

// --- Network folders ------------------------------------------------------------------

// One change of a record's points in a session without ForceBufferFlush:
// the syncs it made.
int64_t SyncsOfAChange(const std::string& folder, bool network) {
  KSDBSetNetworkOverride(network ? 1 : 0);
  TSession s(folder);
  EXPECT_FALSE(s.Session().ForceBufferFlush());
  TKSDBCursor* c = s.Open("Club");
  Change(*c, 1, 3);
  KSDBClearFileCallCounts();
  Change(*c, 1, 4);
  const int64_t syncs = KSDBFileCallCounts().Syncs;
  c->Destroy();
  return syncs;
}

// args: folder.  In a network folder, commits once, then dies at the first
// sync of the next commit.
KS_CHILD(network_sync_child) {
  KSDBSetNetworkOverride(1);
  TSession s(args.at(0));
  TKSDBCursor* c = s.Open("Club");
  Change(*c, 1, 5);
  KSDBArmKillAtSync(1);
  Change(*c, 1, 6);
  return 1;
}

// args: folder.  Changes code 1 in a network folder and ends.
KS_CHILD(network_writer) {
  KSDBSetNetworkOverride(1);
  TSession s(args.at(0));
  TKSDBCursor* c = s.Open("Club");
  Change(*c, 1, 77);
  c->Destroy();
  return 0;
}

class NetworkFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    TSession s(dir.path());
    CreateClubTable(s.Db(), "Club", WithMemo());
    TKSDBCursor* c = s.Open("Club");
    Post(*c, 1, 1, Memo(1, 0));
    c->Destroy();
  }
  void TearDown() override { KSDBSetNetworkOverride(-1); }
  TempDir dir;
};

TEST_F(NetworkFolder, EveryCommitSyncsWithoutForceBufferFlush) {
  EXPECT_EQ(SyncsOfAChange(dir.path(), false), 0);
  // The stamp, the journal, the data and index files, the invalidation.
  EXPECT_EQ(SyncsOfAChange(dir.path(), true), 5);
}

TEST_F(NetworkFolder, TheStampIsSyncedBeforeTheJournalIsWritten) {
  ChildProcess child("network_sync_child", {dir.path()});
  ASSERT_EQ(child.Wait(), KSDB_KILLED_EXIT);
  // Killed at the stamp's sync: the journal still holds the previous
  // commit's invalidation.
  const std::string journal = Bytes(dir.File("ksdb-0000.jnl"));
  ASSERT_GE(journal.size(), static_cast<size_t>(KSDB_JOURNAL_HEADER_SIZE));
  EXPECT_EQ(journal.substr(0, KSDB_JOURNAL_HEADER_SIZE), std::string(KSDB_JOURNAL_HEADER_SIZE, '\0'));
}

TEST_F(NetworkFolder, AMovedStampReadsTheHeaderDirectlyAndDropsThePages) {
  KSDBSetNetworkOverride(1);
  TSession s(dir.path());
  s.Session().SetStrictChangeDetection(true);
  TKSDBCursor* c = s.Open("Club");
  ASSERT_EQ(Rows(*c).at(1).first, 1);
  KSDBClearFileCallCounts();
  (void)Rows(*c);
  EXPECT_GT(KSDBFileCallCounts().DirectReads, 0);
  EXPECT_EQ(KSDBFileCallCounts().DroppedCaches, 0) << "an unmoved stamp keeps the pages";
  {
    ChildProcess child("network_writer", {dir.path()});
    ASSERT_EQ(child.Wait(), 0);
  }
  KSDBClearFileCallCounts();
  EXPECT_EQ(Rows(*c).at(1).first, 77);
  EXPECT_EQ(KSDBFileCallCounts().DroppedCaches, 3);
  c->Destroy();
}

}  // namespace
}  // namespace kstest
