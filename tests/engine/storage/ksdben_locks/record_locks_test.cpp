// Record, table and semaphore locks; transactions of the database manager.
#include <chrono>
#include <thread>

#include "engine/storage/ksdben/table_repair.h"
#include "engine/storage/ksdblb/os.h"
#include "gtest/gtest.h"
#include "tests/engine/storage/ksdben_locks/locks_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

using namespace ksdb;
using kstest::EngineErrorOf;
using kstest::TSessionDb;

namespace {

// Two sessions over one folder with table "Clubber" open in both.
struct TwoSessions {
  kstest::TempDir Dir;
  TSessionDb A{Dir.path()};
  TSessionDb B{Dir.path()};
  TKSDBTableManager* TA = nullptr;
  TKSDBTableManager* TB = nullptr;
  TwoSessions() {
    kstest::CreateTable(A.Db(), "Clubber");
    TA = A.Open("Clubber");
    TB = B.Open("Clubber");
    for (TSessionDb* s : {&A, &B}) {
      s->Session().SetLockRetries(3);
      s->Session().SetLockWait(5);
    }
  }
  ~TwoSessions() {
    A.Close(TA);
    B.Close(TB);
  }
};

// The two sessions and a child process over their folder.
struct SessionsAndChild : TwoSessions {
  kstest::ChildProcess Child{"locks_child"};
  SessionsAndChild() { Child.Expect("open " + Dir.path(), "ok"); }
  ~SessionsAndChild() {
    Child.Send("quit");
    EXPECT_EQ(Child.Wait(), 0);
  }
  // The child's answer without its milliseconds: "ok" or "err <code>".
  std::string Ask(const std::string& Line) {
    Child.Send(Line);
    const std::string answer = Child.ReadLine();
    return answer.substr(0, answer.rfind(' '));
  }
};

}  // namespace

TEST(RecordLockTest, BookkeepingErrorsAndTheOtherSession) {
  TwoSessions s;
  EXPECT_EQ(EngineErrorOf([&] { s.TA->LockRecord(0); }), KSDB_RECLOCKFAILED);
  EXPECT_EQ(EngineErrorOf([&] { s.TA->UnlockRecord(9); }), KSDB_UNLOCKFAILED);
  s.TA->LockRecord(9);
  s.TA->ReadUnlockTable();
  EXPECT_TRUE(s.TA->RecordIsLocked(9));
  EXPECT_EQ(EngineErrorOf([&] { s.TA->LockRecord(9); }), KSDB_RECLOCKFAILED) << "twice";
  // LockRetries 3 makes four attempts and three waits.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(EngineErrorOf([&] { s.TB->LockRecord(9); }), KSDB_RECLOCKFAILED);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  EXPECT_FALSE(s.TB->RecordIsLocked(9));
  EXPECT_EQ(s.TB->TableLockManager()->LockStates(), 0) << "the failed attempt keeps no table read lock";

  EXPECT_EQ(EngineErrorOf([&] { s.TA->LockTable(); }), KSDB_LOCKED) << "records are locked";
  s.TA->UnlockRecord(9);
  s.TB->LockRecord(9);
  s.TB->ReadUnlockTable();
  s.TB->UnlockRecord(9);

  s.TA->LockTable();
  EXPECT_FALSE(s.TA->LockRecord(4)) << "the table lock covers the record";
  EXPECT_FALSE(s.TA->RecordIsLocked(4));
  EXPECT_EQ(EngineErrorOf([&] { s.TB->LockRecord(4); }), KSDB_RECLOCKFAILED);
  EXPECT_EQ(EngineErrorOf([&] { s.TB->LockTable(); }), KSDB_LOCKED);
  s.TA->UnlockTable();
  EXPECT_EQ(EngineErrorOf([&] { s.TA->UnlockTable(); }), KSDB_UNLOCKFAILED);
}

TEST(RecordLockTest, SemaphoresInRangeOnly) {
  TwoSessions s;
  for (int32_t n : {0, 1025, -1}) EXPECT_FALSE(s.TA->LockSemaphore(n)) << n;
  EXPECT_TRUE(s.TA->LockSemaphore(1));
  EXPECT_TRUE(s.TA->LockSemaphore(1024));
  EXPECT_FALSE(s.TB->LockSemaphore(1)) << "held by the other session";
  EXPECT_FALSE(s.TA->LockSemaphore(1)) << "a held byte cannot be taken again";
  EXPECT_TRUE(s.TA->UnlockSemaphore(1));
  EXPECT_FALSE(s.TA->UnlockSemaphore(1));
  EXPECT_TRUE(s.TB->LockSemaphore(1));
  EXPECT_TRUE(s.TB->UnlockSemaphore(1));
}

TEST(RecordLockTest, RecordUnlockedInATransactionStaysHeldUntilCommit) {
  TwoSessions s;
  s.A.Db().StartTransaction(false);
  ASSERT_TRUE(s.TA->InTransaction());
  s.TA->LockRecord(3);
  s.TA->UnlockRecord(3);
  EXPECT_FALSE(s.TA->RecordIsLocked(3));
  EXPECT_TRUE(s.TA->CheckForTransactionRecordLock(3));
  EXPECT_EQ(EngineErrorOf([&] { s.TB->LockRecord(3); }), KSDB_RECLOCKFAILED);
  EXPECT_EQ(EngineErrorOf([&] { s.TA->LockTable(); }), KSDB_LOCKED) << "a kept record lock counts";
  s.TA->LockRecord(3);  // again at once, without a new attempt
  s.TA->UnlockRecord(3);
  s.A.Db().CommitTransaction(true, true, false);
  EXPECT_FALSE(s.A.Db().InTransaction());
  EXPECT_FALSE(s.TA->CheckForTransactionRecordLock(3));
  s.TB->LockRecord(3);
  s.TB->ReadUnlockTable();
  s.TB->UnlockRecord(3);
}

TEST(RecordLockTest, RecordUnlockedInATransactionStaysHeldFromAnotherProcess) {
  kstest::TempDir dir;
  TSessionDb db(dir.path());
  kstest::CreateTable(db.Db(), "Clubber");
  TKSDBTableManager* table = db.Open("Clubber");
  kstest::ChildProcess child("locks_child");
  child.Expect("open " + dir.path(), "ok");

  child.Send("lockrec Clubber 5");
  EXPECT_EQ(child.ReadLine().substr(0, 2), "ok");
  db.Session().SetLockRetries(2);
  db.Session().SetLockWait(10);
  EXPECT_EQ(EngineErrorOf([&] { table->LockRecord(5); }), KSDB_RECLOCKFAILED);
  child.Send("unlockrec Clubber 5");
  EXPECT_EQ(child.ReadLine().substr(0, 2), "ok");

  const std::vector<std::string> tables = {"Clubber"};
  db.Db().StartTransaction(false, &tables);
  EXPECT_TRUE(db.Db().RestrictedTransaction());
  table->LockRecord(5);
  table->UnlockRecord(5);
  child.Send("lockrec Clubber 5");
  EXPECT_EQ(child.ReadLine().substr(0, 9), "err 10258");
  db.Db().CommitTransaction(true, true, false);
  child.Send("lockrec Clubber 5");
  EXPECT_EQ(child.ReadLine().substr(0, 2), "ok");
  db.Close(table);
  child.Send("quit");
  EXPECT_EQ(child.Wait(), 0);
}

// Past a few hundred record locks a transaction holds its records under
// the table's range: the lock calls stop growing with the records, and
// another process still meets the record lock error for each of them.  A
// record another process or another session holds keeps the range out.
TEST(RecordLockTest, ManyRecordLocksOfATransactionGoUnderTheTableRange) {
  SessionsAndChild s;
  auto lockAndKeep = [&](TKSDBTableManager* t, int32_t count) {
    for (int32_t n = 1; n <= count; ++n) {
      t->LockRecord(3 * n);
      t->UnlockRecord(3 * n);
    }
  };
  // Held elsewhere: by the other process, then by the other session.
  ASSERT_EQ(s.Ask("lockrec Clubber 1"), "ok");
  s.A.Db().StartTransaction(false);
  s.TA->WriteLockTable();
  lockAndKeep(s.TA, 300);
  EXPECT_FALSE(s.TA->RecordsUnderTableRange());
  s.TA->WriteUnlockTable();
  s.A.Db().CommitTransaction(true, true, false);
  ASSERT_EQ(s.Ask("unlockrec Clubber 1"), "ok");
  s.TB->LockRecord(2);
  s.TB->ReadUnlockTable();
  s.A.Db().StartTransaction(false);
  s.TA->WriteLockTable();
  lockAndKeep(s.TA, 300);
  EXPECT_FALSE(s.TA->RecordsUnderTableRange()) << "the other session's record lock";
  s.TA->WriteUnlockTable();
  s.A.Db().CommitTransaction(true, true, false);
  s.TB->UnlockRecord(2);

  s.A.Db().StartTransaction(false);
  s.TA->WriteLockTable();
  KSDBClearFileCallCounts();
  lockAndKeep(s.TA, 50000);
  EXPECT_TRUE(s.TA->RecordsUnderTableRange());
  EXPECT_LT(KSDBFileCallCounts().Locks, 300) << "50,000 records, one lock call each until the range";
  // The table's write lock would keep the other process's detection out.
  s.TA->WriteUnlockTable();
  EXPECT_EQ(s.Ask("lockrec Clubber 300"), "err 10258") << "a record it locked";
  EXPECT_EQ(s.Ask("lockrec Clubber 301"), "err 10258") << "the range covers all";
  EXPECT_EQ(EngineErrorOf([&] { s.TB->LockRecord(301); }), KSDB_RECLOCKFAILED) << "and the other session";
  s.A.Db().CommitTransaction(true, true, false);
  EXPECT_FALSE(s.TA->RecordsUnderTableRange());
  EXPECT_FALSE(s.TA->CheckForTransactionRecordLock(300));
  EXPECT_EQ(s.Ask("lockrec Clubber 300"), "ok");
  s.TB->LockRecord(301);
  s.TB->ReadUnlockTable();
  s.TB->UnlockRecord(301);
}

// No other process sees a record appended in a transaction before the
// commit: its lock is kept in this process only, and the commit ends it.
TEST(RecordLockTest, AnAppendInATransactionLocksNoByte) {
  SessionsAndChild s;
  s.A.Db().StartTransaction(false);
  for (int32_t v = 1; v <= 9; ++v) kstest::AppendRecord(*s.TA, v);
  EXPECT_TRUE(s.TA->CheckForTransactionRecordLock(3));
  EXPECT_EQ(s.Ask("lockrec Clubber 3"), "ok") << "the record's byte is free";
  EXPECT_EQ(s.Ask("unlockrec Clubber 3"), "ok");
  s.A.Db().CommitTransaction(true, true, false);
  EXPECT_FALSE(s.TA->CheckForTransactionRecordLock(3));
  EXPECT_EQ(s.TA->DataFile().RecordCount(), 9);
}

TEST(TransactionTest, RestrictedTransactionsInOppositeOrdersDoNotDeadlock) {
  kstest::TempDir dir;
  TSessionDb db(dir.path());
  kstest::CreateTable(db.Db(), "Award");
  kstest::CreateTable(db.Db(), "Clubber");
  KSDBGetEngineManager()->SetTransLockTimeout(3);
  kstest::ChildProcess child("locks_child");
  child.Expect("open " + dir.path(), "ok");
  // Both tables get their IDs before the race.
  child.Send("ids Award,Clubber");
  child.ReadLine();

  for (int round = 0; round < 3; ++round) {
    child.Send("startcommit Award,Clubber");
    const std::vector<std::string> tables = {"Clubber", "Award"};
    const uint16_t code = EngineErrorOf([&] { db.Db().StartTransaction(false, &tables); });
    if (code == 0) {
      const auto& locked = db.Db().TransactionTableManagers();
      ASSERT_EQ(locked.size(), 2u);
      EXPECT_LT(locked[0]->TableLockManager()->TableID(), locked[1]->TableLockManager()->TableID())
          << "locked in TableID order, whatever the order of the list";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      db.Db().CommitTransaction(true, true, false);
      EXPECT_FALSE(db.Db().HasOpenTables()) << "tables opened for the transaction only are closed again";
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(child.ReadLine().substr(0, 2), "ok");
  }
  KSDBGetEngineManager()->SetTransLockTimeout(90);
  child.Send("quit");
  EXPECT_EQ(child.Wait(), 0);
}

// A restricted commit takes the write locks of its tables all or none: while
// one is held elsewhere it gives back those it took, so a process that holds
// that one and wants another of them gets it (it would wait forever for a
// commit that kept its first lock); past WriteLockTimeout the commit raises
// 10227, writes nothing and holds no write lock, and the transaction goes on.
TEST(TransactionTest, ARestrictedCommitTakesItsWriteLocksAllOrNoneAndGivesUpAt10227) {
  kstest::TempDir dir;
  TSessionDb db(dir.path());
  kstest::CreateTable(db.Db(), "Award");
  kstest::CreateTable(db.Db(), "Clubber");
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  const uint16_t writeTimeout = engine->WriteLockTimeout();
  kstest::ChildProcess child("locks_child");
  child.Expect("open " + dir.path(), "ok");
  child.Send("ids Award,Clubber");
  child.ReadLine();
  TKSDBTableManager* award = db.Open("Award");
  TKSDBTableManager* clubber = db.Open("Clubber");
  ASSERT_LT(award->TableLockManager()->TableID(), clubber->TableLockManager()->TableID())
      << "the commit takes Award's lock first";
  auto ask = [&](const std::string& line) {
    child.Send(line);
    return child.ReadLine();
  };
  const std::vector<std::string> tables = {"Clubber", "Award"};
  auto changeBoth = [&](int32_t value) {
    db.Db().StartTransaction(false, &tables);
    kstest::AppendRecord(*award, value);
    kstest::AppendRecord(*clubber, value);
  };

  // The other process holds Clubber and, a moment into the commit, takes
  // Award as well before it lets both go.
  engine->SetWriteLockTimeout(10);
  EXPECT_EQ(ask("writelock Clubber").substr(0, 2), "ok");
  changeBoth(1);
  child.Send("grab Award 300");
  EXPECT_EQ(EngineErrorOf([&] { db.Db().CommitTransaction(true, true, false); }), 0);
  EXPECT_EQ(child.ReadLine().substr(0, 2), "ok") << "the waiting commit kept Award's write lock";
  EXPECT_EQ(award->RecordCount(), 1);
  EXPECT_EQ(clubber->RecordCount(), 1);

  engine->SetWriteLockTimeout(1);
  EXPECT_EQ(ask("writelock Clubber").substr(0, 2), "ok");
  changeBoth(2);
  const std::vector<uint8_t> awardBefore = kstest::ReadFileBytes(dir.File("Award.dat"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(EngineErrorOf([&] { db.Db().CommitTransaction(true, true, false); }), KSDB_WRITELOCK);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 950);
  EXPECT_LT(ms, 5000);
  EXPECT_TRUE(db.Db().InTransaction());
  EXPECT_EQ(kstest::ReadFileBytes(dir.File("Award.dat")), awardBefore) << "nothing was written";
  const std::string award2 = ask("writelock Award");
  EXPECT_EQ(award2.substr(0, 2), "ok");
  EXPECT_LT(std::stoi(award2.substr(3)), 500) << "the failed commit still held Award's write lock";
  EXPECT_EQ(ask("writeunlock Award").substr(0, 2), "ok");
  EXPECT_EQ(ask("writeunlock Clubber").substr(0, 2), "ok");
  // Once the tables are free the same transaction commits.
  EXPECT_EQ(EngineErrorOf([&] { db.Db().CommitTransaction(true, true, false); }), 0);
  EXPECT_FALSE(db.Db().InTransaction());
  engine->SetWriteLockTimeout(writeTimeout);
  EXPECT_EQ(award->RecordCount(), 2);
  EXPECT_EQ(clubber->RecordCount(), 2);
  ask("close");
  child.Send("quit");
  EXPECT_EQ(child.Wait(), 0);
  {
    TSessionDb other(dir.path());
    TKSDBTableManager* seen = other.Open("Clubber");
    EXPECT_EQ(seen->RecordCount(), 2);
    other.Close(seen);
  }
  db.Close(award);
  db.Close(clubber);
}

TEST(TransactionTest, RollbackDropsChangesAndCommitWritesThem) {
  kstest::TempDir dir;
  TSessionDb db(dir.path());
  kstest::CreateTable(db.Db(), "Clubber", true);
  TKSDBTableManager* table = db.Open("Clubber");
  kstest::AppendRecord(*table, 1);
  const std::vector<uint8_t> before = kstest::ReadFileBytes(dir.File("Clubber.dat"));
  const std::vector<uint8_t> blobsBefore = kstest::ReadFileBytes(dir.File("Clubber.blb"));

  db.Db().StartTransaction(false);
  EXPECT_FALSE(db.Db().RestrictedTransaction());
  // Enough records to overflow the caches many times over: inside the
  // transaction none of them may reach the files.
  for (int i = 0; i < 3000; ++i) kstest::AppendRecord(*table, i);
  EXPECT_EQ(table->RecordCount(), 3001);
  EXPECT_EQ(kstest::ReadFileBytes(dir.File("Clubber.dat")), before);
  EXPECT_EQ(kstest::ReadFileBytes(dir.File("Clubber.blb")), blobsBefore);
  db.Db().RollbackTransaction(false);
  EXPECT_EQ(table->RecordCount(), 1) << "the count comes back from the header on disk";
  EXPECT_EQ(kstest::ReadFileBytes(dir.File("Clubber.dat")), before);

  db.Db().StartTransaction(false);
  db.Db().StartTransaction(false);  // a second start does nothing
  kstest::AppendRecord(*table, 2);
  db.Db().CommitTransaction(true, false, false);
  EXPECT_TRUE(db.Db().InTransaction()) << "commit without releasing the locks goes on";
  db.Db().CommitTransaction(true, true, false);
  EXPECT_FALSE(db.Db().InTransaction());
  TSessionDb other(dir.path());
  TKSDBTableManager* seen = other.Open("Clubber");
  EXPECT_EQ(seen->RecordCount(), 2);
  // Each commit gave back its write range and its transaction range: the
  // other session's transaction takes both, and then this one's again.
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  const uint16_t transTimeout = engine->TransLockTimeout();
  const uint16_t writeTimeout = engine->WriteLockTimeout();
  engine->SetTransLockTimeout(1);
  engine->SetWriteLockTimeout(1);
  for (TSessionDb* s : {&other, &db, &other}) {
    s->Db().StartTransaction(false);
    EXPECT_TRUE(s->Db().InTransaction());
    s->Db().CommitTransaction(false, true, false);
  }
  kstest::AppendRecord(*seen, 3);
  kstest::AppendRecord(*table, 4);
  engine->SetTransLockTimeout(transTimeout);
  engine->SetWriteLockTimeout(writeTimeout);
  EXPECT_EQ(table->RecordCount(), 4);
  other.Close(seen);
  db.Close(table);
}

// A rollback that cannot read the headers back (the disk fails every read)
// still ends the transaction, and the headers are read at the next lock, or
// of a table opened exclusively (which takes no locks) at its next
// operation: what the transaction left in memory is not used.  Here the
// data header would count the record given up, and the BLOB header's free
// list would hand out the block of the first record's memo.
TEST(TransactionTest, AHeaderARollbackCannotReadIsReadAtTheNextLockOrOperation) {
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    kstest::TempDir dir;
    TSessionDb db(dir.path());
    kstest::CreateTable(db.Db(), "Clubber", true);
    TKSDBCursor* cursor = TKSDBCursor::Create(&db.Db());
    cursor->SetTableName("Clubber");
    cursor->SetExclusive(exclusive);
    cursor->OpenCursor();
    TKSDBTableManager* table = cursor->TableManager();
    kstest::AppendRecord(*cursor, 1);
    db.Db().StartTransaction(false);
    kstest::AppendRecord(*cursor, 2);
    table->BlobFile().SetNextFreeBlockNumber(1);
    KSDBArmFileFault(fkRead, 1, true);
    EXPECT_NE(EngineErrorOf([&] { db.Db().RollbackTransaction(false); }), 0);
    KSDBDisarmFileFaults();
    EXPECT_FALSE(db.Db().InTransaction());
    EXPECT_FALSE(table->InTransaction());
    kstest::AppendRecord(*cursor, 3);
    EXPECT_EQ(table->RecordCount(), 2);
    cursor->CloseCursor();
    cursor->Destroy();
    struct : TKSDBRepairLog {
      std::string Text;
      void LogMessage(const std::string& Line) override { Text += Line + "\n"; }
    } verify;
    EXPECT_TRUE(KSDBRepairTable(db.Db(), "Clubber", {.VerifyOnly = true}, &verify)) << verify.Text;
  }
}

TEST(TransactionTest, TableOpenedDuringAWholeDatabaseTransactionJoinsIt) {
  kstest::TempDir dir;
  TSessionDb db(dir.path());
  kstest::CreateTable(db.Db(), "Award");
  kstest::CreateTable(db.Db(), "Clubber");
  TKSDBTableManager* award = db.Open("Award");
  db.Db().StartTransaction(false);
  TKSDBTableManager* clubber = db.Open("Clubber");
  EXPECT_TRUE(award->InTransaction());
  EXPECT_TRUE(clubber->InTransaction());
  db.Close(clubber);
  EXPECT_EQ(db.Db().TableManagers().size(), 2u) << "a table in a transaction stays";
  db.Db().RollbackTransaction(false);
  EXPECT_EQ(db.Db().TableManagers().size(), 1u);
  db.Close(award);
}
