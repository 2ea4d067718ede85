// The lock file's table list, and the table and database locks in it, within
// one process and between two.
#include <chrono>
#include <fstream>
#include <thread>

#include "gtest/gtest.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/engine/storage/ksdben_locks/locks_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

using namespace ksdb;
using kstest::EngineErrorOf;
using kstest::ReadFileBytes;
using kstest::TSessionDb;

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The entries of a lock file image, in order.
std::vector<std::string> Entries(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> names;
  const uint32_t size = U32(bytes, 4);
  size_t at = 8;
  while (at < 4 + size) {
    const size_t length = bytes[at];
    names.emplace_back(reinterpret_cast<const char*>(&bytes[at + 1]), length);
    at += length + 1;
  }
  return names;
}

struct WriteLockTimeoutScope {
  uint16_t Saved = KSDBGetEngineManager()->WriteLockTimeout();
  explicit WriteLockTimeoutScope(uint16_t seconds) { KSDBGetEngineManager()->SetWriteLockTimeout(seconds); }
  ~WriteLockTimeoutScope() { KSDBGetEngineManager()->SetWriteLockTimeout(Saved); }
};

int64_t MillisecondsOf(const std::function<void()>& action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(LockFileTest, ListsTheFolderOnCreationAndAppendsOnFirstSharedOpen) {
  kstest::TempDir dir;
  {
    TSessionDb first(dir.path());
    kstest::CreateTable(first.Db(), "Clubber");
    kstest::CreateTable(first.Db(), "Award");
  }
  // The lock file the first session made listed no table; start afresh so the
  // new one finds both tables on disk.
  std::remove(dir.File("ksdb.lck").c_str());
  TSessionDb db(dir.path());
  std::vector<uint8_t> bytes = ReadFileBytes(dir.File("ksdb.lck"));
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(U32(bytes, 0), 1u);
  EXPECT_EQ(Entries(bytes), (std::vector<std::string>{"Award", "Clubber"}));
  EXPECT_EQ(bytes.size(), U32(bytes, 4) + 4);

  kstest::CreateTable(db.Db(), "Leader");
  EXPECT_EQ(Entries(ReadFileBytes(dir.File("ksdb.lck"))).size(), 2u) << "a new table is open exclusively";
  TKSDBTableManager* leader = db.Open("Leader");
  ASSERT_NE(leader->TableLockManager(), nullptr);
  EXPECT_EQ(leader->TableLockManager()->TableID(), 3);
  bytes = ReadFileBytes(dir.File("ksdb.lck"));
  EXPECT_EQ(U32(bytes, 0), 2u);
  EXPECT_EQ(Entries(bytes), (std::vector<std::string>{"Award", "Clubber", "Leader"}));
  TKSDBTableManager* clubber = db.Open("CLUBBER");
  EXPECT_EQ(clubber->TableLockManager()->TableID(), 2) << "names match without regard to case";
  db.Close(clubber);
  db.Close(leader);
}

TEST(LockFileTest, UpdateCountWrapsToOneAndTheListStopsAt4096) {
  EXPECT_EQ(KSDBNextLockUpdateCount(1), 2u);
  EXPECT_EQ(KSDBNextLockUpdateCount(2147483647u), 1u);

  kstest::TempDir dir;
  // A full list written by hand: 4096 entries "T1" .. "T4096".
  std::vector<uint8_t> image(8);
  for (int i = 1; i <= KSDB_MAX_LOCK_TABLES; ++i) {
    const std::string name = "T" + std::to_string(i);
    image.push_back(static_cast<uint8_t>(name.size()));
    image.insert(image.end(), name.begin(), name.end());
  }
  const uint32_t size = static_cast<uint32_t>(image.size() - 4);
  for (int i = 0; i < 4; ++i) {
    image[i] = i == 0 ? 7 : 0;
    image[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  std::ofstream(dir.File("ksdb.lck"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  TSessionDb db(dir.path());
  TKSDBDatabaseLockManager* locks = db.Db().LockManager();
  ASSERT_FALSE(locks->ReadOnly());
  EXPECT_EQ(locks->TableCount(), 4096);
  EXPECT_EQ(locks->AddTable("t17")->TableID(), 17);
  EXPECT_EQ(EngineErrorOf([&] { locks->AddTable("Extra"); }), KSDB_DATABASEFULL);
  EXPECT_EQ(locks->TableCount(), 4096);
  EXPECT_EQ(ReadFileBytes(dir.File("ksdb.lck")), image) << "the file is unchanged";
}

TEST(LockFileTest, ZeroTimeOutFailsAtOnceAndAFailedWriteLockHoldsNothing) {
  kstest::TempDir dir;
  TSessionDb a(dir.path());
  TSessionDb b(dir.path());
  kstest::CreateTable(a.Db(), "Clubber");
  TKSDBTableManager* reader = a.Open("Clubber");
  TKSDBTableManager* writer = b.Open("Clubber");
  ASSERT_TRUE(reader->TableLockManager() != nullptr && writer->TableLockManager() != nullptr);
  reader->ReadLockTable();
  {
    WriteLockTimeoutScope zero(0);
    int64_t ms = MillisecondsOf([&] { EXPECT_EQ(EngineErrorOf([&] { writer->WriteLockTable(); }), KSDB_WRITELOCK); });
    EXPECT_LT(ms, 500);
  }
  EXPECT_EQ(writer->TableLockManager()->LockStates(), 0);
  reader->ReadUnlockTable();
  EXPECT_FALSE(writer->WriteLockTable()) << "nobody changed the table";
  EXPECT_EQ(writer->TableLockManager()->LockStates(), lsWriteLocked | lsTransLocked);
  writer->WriteUnlockTable();
  EXPECT_EQ(writer->TableLockManager()->LockStates(), 0);
  a.Close(reader);
  b.Close(writer);
}

// A post outside a transaction gives back its table's slot and transaction
// byte together, but never a lock of another table that lies between them
// (here the transaction byte of a table with a higher ID).  The bytes are
// probed through a descriptor of their own, as another process sees them.
TEST(LockFileTest, AWriteUnlockLeavesOtherTablesLocksBetweenItsTwoRanges) {
  kstest::TempDir dir;
  TSessionDb a(dir.path());
  kstest::CreateTable(a.Db(), "Clubber");
  kstest::CreateTable(a.Db(), "Leader");
  TKSDBTableManager* one = a.Open("Clubber");
  TKSDBTableManager* two = a.Open("Leader");
  if (one->TableLockManager()->TableID() > two->TableLockManager()->TableID()) std::swap(one, two);
  TKSDBTableLockManager& low = *one->TableLockManager();
  TKSDBTableLockManager& high = *two->TableLockManager();
  const TKSDBEngineManager& e = *KSDBGetEngineManager();
  const int64_t range = e.WriteLockRange();
  const int64_t lowSlot = e.WriteLockByte() - low.TableID() * range;
  const int64_t lowTrans = e.TransLockByte() - low.TableID();
  const int64_t highTrans = e.TransLockByte() - high.TableID();
  ASSERT_LT(lowSlot + range, highTrans);
  ASSERT_LT(highTrans, lowTrans);
  const int32_t probe = KSDBFileOpen(dir.File("ksdb.lck"), false, false, false, false);
  ASSERT_GT(probe, 0);
  auto isFree = [&](int64_t Length, int64_t Offset) {
    if (!KSDBFileLock(probe, Length, Offset)) return false;
    EXPECT_TRUE(KSDBFileUnlock(probe, Length, Offset));
    return true;
  };
  for (bool otherHeld : {true, false}) {
    SCOPED_TRACE(otherHeld ? "another table's byte between" : "nothing between");
    if (otherHeld) {
      ASSERT_TRUE(high.TransLock());
    }
    one->WriteLockTable();
    EXPECT_FALSE(isFree(1, lowTrans));
    EXPECT_FALSE(isFree(range, lowSlot));
    one->WriteUnlockTable();
    EXPECT_EQ(low.LockStates(), 0);
    EXPECT_TRUE(isFree(1, lowTrans));
    EXPECT_TRUE(isFree(range, lowSlot));
    EXPECT_EQ(isFree(1, highTrans), !otherHeld);
    if (otherHeld) {
      EXPECT_TRUE(high.Has(lsTransLocked));
      high.TransUnlock();
      EXPECT_TRUE(isFree(1, highTrans));
    }
  }
  KSDBFileClose(probe);
  a.Close(one);
  a.Close(two);
}

// Two sessions of one process exclude each other as two processes do.
TEST(LockFileTest, WriterOfAnotherSessionTimesOutOnAHeldReadLock) {
  kstest::TempDir dir;
  TSessionDb a(dir.path());
  TSessionDb b(dir.path());
  kstest::CreateTable(a.Db(), "Clubber");
  TKSDBTableManager* reader = a.Open("Clubber");
  TKSDBTableManager* writer = b.Open("Clubber");
  reader->ReadLockTable();
  WriteLockTimeoutScope two(2);
  const int64_t ms =
      MillisecondsOf([&] { EXPECT_EQ(EngineErrorOf([&] { writer->WriteLockTable(); }), KSDB_WRITELOCK); });
  EXPECT_GE(ms, 1900);
  EXPECT_LT(ms, 6000);
  EXPECT_EQ(writer->TableLockManager()->LockStates(), 0) << "nothing is left half-held";
  reader->ReadUnlockTable();
  writer->WriteLockTable();
  writer->WriteUnlockTable();
  a.Close(reader);
  b.Close(writer);
}

// A post's write lock is the table's transaction byte and then its slot:
// both waits together end at the one time-out.  Here a transaction holds
// the byte for most of the time-out and then a reader holds the slot.
TEST(LockFileTest, AWriteLockTakenInTwoStepsWaitsNoLongerThanItsTimeOut) {
  kstest::TempDir dir;
  TSessionDb a(dir.path());
  TSessionDb b(dir.path());
  kstest::CreateTable(a.Db(), "Clubber");
  TKSDBTableManager* other = a.Open("Clubber");
  TKSDBTableManager* writer = b.Open("Clubber");
  TKSDBTableLockManager* held = other->TableLockManager();
  ASSERT_TRUE(held->TransLock());
  std::thread handOver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    held->TransUnlock();
    other->ReadLockTable();
  });
  WriteLockTimeoutScope two(2);
  const int64_t ms =
      MillisecondsOf([&] { EXPECT_EQ(EngineErrorOf([&] { writer->WriteLockTable(); }), KSDB_WRITELOCK); });
  handOver.join();
  EXPECT_GE(ms, 1900);
  EXPECT_LT(ms, 3000) << "the slot waited a time-out of its own";
  EXPECT_EQ(writer->TableLockManager()->LockStates(), 0);
  other->ReadUnlockTable();
  a.Close(other);
  b.Close(writer);
}

TEST(LockFileTest, TwoProcessesAddingTablesAtOnceAgreeOnTheirIDs) {
  kstest::TempDir dir;
  std::vector<std::string> names;
  std::string list;
  {
    TSessionDb setup(dir.path());
    ASSERT_TRUE(std::ifstream(dir.File("ksdb.lck")).good()) << "the lock file appears";
    for (int i = 0; i < 12; ++i) {
      names.push_back("Table" + std::to_string(i));
      kstest::CreateTable(setup.Db(), names.back());
    }
  }
  for (auto it = names.rbegin(); it != names.rend(); ++it) list += *it + ",";
  list.pop_back();

  TSessionDb db(dir.path());
  kstest::ChildProcess child("locks_child");
  child.Expect("open " + dir.path(), "ok");
  // The child opens the tables last to first while this process opens them
  // first to last.
  child.Send("ids " + list);
  std::vector<int32_t> mine(names.size());
  for (size_t i = 0; i < names.size(); ++i) mine[i] = db.Open(names[i])->TableLockManager()->TableID();
  const std::string theirs = child.ReadLine();
  std::string expected;
  for (size_t i = names.size(); i-- > 0;) expected += std::to_string(mine[i]) + ",";
  EXPECT_EQ(theirs, expected);
  std::vector<std::string> entries = Entries(ReadFileBytes(dir.File("ksdb.lck")));
  EXPECT_EQ(entries.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(entries[mine[i] - 1], names[i]);
  child.Send("quit");
  EXPECT_EQ(child.Wait(), 0);
}

// A table's new entry is written at once and synced only when the lock
// manager closes: another process reads it under the lock file's lock, in
// a local folder and in one taken for a network folder.
TEST(LockFileTest, NewEntriesAreSeenAtOnceAndSyncedOnceAtTheClose) {
  for (int32_t network : {0, 1}) {
    SCOPED_TRACE(network ? "network folder" : "local folder");
    KSDBSetNetworkOverride(network);
    kstest::TempDir dir;
    std::string list;
    {
      TSessionDb setup(dir.path());
      for (int i = 0; i < 6; ++i) {
        kstest::CreateTable(setup.Db(), "Table" + std::to_string(i));
        list += "Table" + std::to_string(i) + ",";
      }
    }
    list.pop_back();
    auto db = std::make_unique<TSessionDb>(dir.path());
    kstest::ChildProcess child("locks_child");
    child.Expect("open " + dir.path(), "ok");
    KSDBClearFileCallCounts();
    std::string mine;
    std::vector<TKSDBTableManager*> open;
    for (int i = 0; i < 6; ++i) {
      open.push_back(db->Open("Table" + std::to_string(i)));
      mine += std::to_string(open.back()->TableLockManager()->TableID()) + ",";
    }
    EXPECT_EQ(KSDBFileCallCounts().Syncs, 0) << "six first opens";
    child.Expect("ids " + list, mine);
    for (TKSDBTableManager* t : open) db->Close(t);
    db.reset();
    EXPECT_EQ(KSDBFileCallCounts().Syncs, 1) << "the close";
    child.Send("quit");
    EXPECT_EQ(child.Wait(), 0);
  }
  KSDBSetNetworkOverride(-1);
}

TEST(LockFileTest, WriterOfAnotherProcessTimesOutOnAHeldReadLockAndChangesAreSeen) {
  kstest::TempDir dir;
  TSessionDb db(dir.path());
  kstest::CreateTable(db.Db(), "Clubber");
  TKSDBTableManager* table = db.Open("Clubber");

  kstest::ChildProcess child("locks_child");
  child.Expect("open " + dir.path(), "ok");
  child.Send("readlock Clubber");
  EXPECT_EQ(child.ReadLine().substr(0, 2), "ok");
  {
    WriteLockTimeoutScope two(2);
    const int64_t ms =
        MillisecondsOf([&] { EXPECT_EQ(EngineErrorOf([&] { table->WriteLockTable(); }), KSDB_WRITELOCK); });
    EXPECT_GE(ms, 1900);
    EXPECT_LT(ms, 6000);
  }
  EXPECT_EQ(table->TableLockManager()->LockStates(), 0);
  child.Send("readunlock Clubber");
  EXPECT_EQ(child.ReadLine().substr(0, 2), "ok");

  // The other process appends a record: the next read lock here notices.
  EXPECT_FALSE(table->ReadLockTable());
  table->ReadUnlockTable();
  child.Send("append Clubber");
  EXPECT_EQ(child.ReadLine().substr(0, 2), "ok");
  EXPECT_TRUE(table->ReadLockTable());
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_FALSE(table->DetectChanges(nullptr));
  EXPECT_TRUE(table->TableLockManager()->Has(lsReadLocked)) << "the cache's check leaves the caller's lock alone";
  table->ReadUnlockTable();
  child.Send("append Clubber");
  EXPECT_EQ(child.ReadLine().substr(0, 2), "ok");
  EXPECT_TRUE(table->DetectChanges(nullptr)) << "a cache miss notices the other process's record";
  EXPECT_EQ(table->RecordCount(), 2);
  EXPECT_EQ(table->TableLockManager()->LockStates(), 0);
  db.Close(table);
  child.Send("quit");
  EXPECT_EQ(child.Wait(), 0);
}

// A lock file cut short or overwritten with garbage is written anew from the
// folder's tables when no other process holds it open, so the folder stays
// writable; while another process holds it, opening the folder is refused
// with an error that names the lock file.
TEST(LockFileTest, DamagedLockFileIsRebuiltOrRefusedWhileInUse) {
  auto damage = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  const std::vector<std::vector<uint8_t>> damages = {
      {},                                        // empty
      {2, 0},                                    // cut inside the count
      {1, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f},      // a size no list has
      {1, 0, 0, 0, 40, 0, 0, 0, 3, 'C', 'l'},    // cut inside the entries
      {1, 0, 0, 0, 9, 0, 0, 0, 200, 'x', 'y', 'z', 'w', 'v'},  // an entry longer than the list
  };
  for (size_t i = 0; i < damages.size(); ++i) {
    SCOPED_TRACE(i);
    kstest::TempDir dir;
    {
      TSessionDb maker(dir.path());
      kstest::CreateTable(maker.Db(), "Clubber");
    }
    damage(dir.File("ksdb.lck"), damages[i]);
    TSessionDb db(dir.path());
    EXPECT_FALSE(db.Db().ReadOnly());
    TKSDBTableManager* clubber = db.Open("Clubber");
    EXPECT_EQ(EngineErrorOf([&] { kstest::AppendRecord(*clubber, 5); }), 0);
    db.Close(clubber);
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("ksdb.lck"));
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.size(), U32(bytes, 4) + 4);
    EXPECT_EQ(Entries(bytes), std::vector<std::string>{"Clubber"});
  }

  kstest::TempDir dir;
  {
    TSessionDb maker(dir.path());
    kstest::CreateTable(maker.Db(), "Clubber");
  }
  kstest::ChildProcess child("locks_child");
  child.Expect("open " + dir.path(), "ok");
  damage(dir.File("ksdb.lck"), {2, 0});
  std::string message;
  try {
    TSessionDb db(dir.path());
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KSDB_HEADERCORRUPT);
    message = e.what();
  }
  EXPECT_NE(message.find("ksdb.lck"), std::string::npos) << message;
  child.Send("quit");
}
