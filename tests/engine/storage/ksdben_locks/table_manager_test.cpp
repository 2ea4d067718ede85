// The table manager's open path: passwords of encrypted tables, a missing
// index file, sharing rules of the database manager.
#include <cstdio>
#include <fstream>

#include "gtest/gtest.h"
#include "tests/engine/storage/ksdben_locks/locks_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ksdb;
using kstest::EngineErrorOf;
using kstest::TSessionDb;

TEST(TableManagerTest, EncryptedTableOpensWithTheRightPasswordOnly) {
  kstest::TempDir dir;
  dir.AddPassword("Puggles!");
  {
    TSessionDb maker(dir.path());
    kstest::CreateTable(maker.Db(), "Secret", true, true, "Puggles!");
    TKSDBTableManager* table = maker.Open("Secret");
    kstest::AppendRecord(*table, 1);
    EXPECT_EQ(table->GetPassword(), "Puggles!");
    maker.Close(table);
  }
  {
    // The session already holds the password: no question asked.
    TSessionDb db(dir.path());
    db.Session().AddPassword("Puggles!");
    int asked = 0;
    db.Session().SetOnPassword([&](TKSDBSessionManager&) { return ++asked, false; });
    TKSDBTableManager* table = db.Open("Secret");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(table->RecordCount(), 1);
    db.Close(table);
  }
  {
    // The hook gives a wrong password first, then the right one; while the
    // user is asked, the open holds no lock of the table.
    TSessionDb db(dir.path());
    int asked = 0;
    TKSDBDatabaseLockManager& locks = *db.Db().LockManager();
    ASSERT_GE(locks.FindTable("Secret"), 0);
    const TKSDBTableLockManager& entry = *locks.Table(locks.FindTable("Secret"));
    db.Session().SetOnPassword([&](TKSDBSessionManager& session) {
      EXPECT_EQ(entry.LockStates(), 0) << "question " << asked + 1;
      session.AddPassword(++asked == 1 ? "Sparks" : "Puggles!");
      return true;
    });
    TKSDBTableManager* table = db.Open("Secret");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(table->GetPassword(), "Puggles!");
    db.Close(table);
  }
  {
    // Wrong passwords until the hook gives up: 10498, and nothing stays open.
    TSessionDb db(dir.path());
    int asked = 0;
    db.Session().SetOnPassword([&](TKSDBSessionManager& session) {
      session.AddPassword("Guess" + std::to_string(asked));
      return ++asked < 3;
    });
    EXPECT_EQ(EngineErrorOf([&] { db.Open("Secret"); }), KSDB_NOTSUFFTABLERIGHTS);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(db.Db().HasOpenTables());
  }
  {
    TSessionDb db(dir.path());
    EXPECT_EQ(EngineErrorOf([&] { db.Open("Secret"); }), KSDB_NOTSUFFTABLERIGHTS) << "no hook at all";
  }
}

TEST(TableManagerTest, MissingIndexFileIsRecreatedWithThePrimaryIndexOnly) {
  kstest::TempDir dir;
  TSessionDb db(dir.path());
  kstest::CreateTable(db.Db(), "Clubber");
  ASSERT_EQ(std::remove(dir.File("Clubber.idx").c_str()), 0);
  TKSDBTableManager* table = db.Open("Clubber");
  EXPECT_TRUE(table->MissingIndex());
  EXPECT_TRUE(table->IndexFile().AutoPrimaryIndex());
  EXPECT_EQ(table->IndexFile().IndexCount(), 0);
  db.Close(table);
  table = db.Open("Clubber");
  EXPECT_FALSE(table->MissingIndex());
  db.Close(table);
}

// A table whose lock entry is known is read under its read lock from the
// start; an open that fails on what it reads gives that lock back.
TEST(TableManagerTest, AFailedOpenHoldsNoLockOfTheTable) {
  kstest::TempDir dir;
  {
    TSessionDb maker(dir.path());
    kstest::CreateTable(maker.Db(), "Clubber");
    maker.Close(maker.Open("Clubber"));  // enters it in the lock file
  }
  std::fstream data(dir.File("Clubber.dat"), std::ios::in | std::ios::out | std::ios::binary);
  data.seekp(8);
  data.put(static_cast<char>(5));  // a version this engine does not open
  data.close();
  dir.MarkDamaged("Clubber");
  TSessionDb db(dir.path());
  EXPECT_EQ(EngineErrorOf([&] { db.Open("Clubber"); }), KSDB_OLDVERSION);
  TKSDBDatabaseLockManager& locks = *db.Db().LockManager();
  ASSERT_GE(locks.FindTable("Clubber"), 0);
  EXPECT_EQ(locks.Table(locks.FindTable("Clubber"))->LockStates(), 0);
  EXPECT_FALSE(db.Db().HasOpenTables());
}

TEST(TableManagerTest, SharingRulesOfTheDatabase) {
  kstest::TempDir dir;
  TSessionDb db(dir.path());
  kstest::CreateTable(db.Db(), "Clubber");
  TKSDBTableManager* first = db.Open("Clubber");
  TKSDBTableManager* second = db.Open("clubber.dat");
  EXPECT_EQ(first, second) << "one shared state per table";
  EXPECT_EQ(first->UseCount(), 2);
  EXPECT_EQ(EngineErrorOf([&] { db.Db().OpenTable("Clubber", "", true, false, false, false, false, true); }),
            KSDB_OSEACCES);
  EXPECT_EQ(EngineErrorOf([&] { db.Db().DeleteTable("Clubber"); }), KSDB_OSEACCES) << "in use";
  db.Close(second);
  EXPECT_EQ(first->UseCount(), 1);
  db.Close(first);
  EXPECT_FALSE(db.Db().HasOpenTables());
  EXPECT_TRUE(db.Db().TableExists("Clubber", false, false));

  db.Db().RenameTable("Clubber", nullptr, "Member", false);
  EXPECT_FALSE(db.Db().TableExists("Clubber", false, false));
  std::vector<std::string> names;
  db.Db().ListTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Member"});
  db.Db().DeleteTable("Member");
  db.Db().ListTableNames(names);
  EXPECT_TRUE(names.empty());
  TKSDBTableManager* dummy = nullptr;
  EXPECT_EQ(EngineErrorOf([&] { dummy = db.Open("Member"); }), KSDB_OSENOENT);
}

TEST(TableManagerTest, IndexBackupAroundIndexMaintenance) {
  kstest::TempDir dir;
  kstest::TempDir work;
  TSessionDb db(dir.path());
  TSessionDb temp(work.path());
  kstest::CreateTable(db.Db(), "Clubber");
  TKSDBTableManager* table = db.Db().OpenTable("Clubber", "", true, false, false, false, false, true);
  const std::vector<uint8_t> index = kstest::ReadFileBytes(dir.File("Clubber.idx"));
  table->InternalBackupIndex(&temp.Db());
  EXPECT_EQ(kstest::ReadFileBytes(work.File("Clubber.ibk")), index);
  // Without RemoveBackup the backup moves next to the table.
  table->InternalRestoreIndex(&temp.Db(), true, false);
  EXPECT_FALSE(std::ifstream(work.File("Clubber.ibk")).good());
  EXPECT_EQ(kstest::ReadFileBytes(dir.File("Clubber.ibk")), index);
  table->InternalRestoreIndex(&db.Db(), false, true);
  EXPECT_FALSE(std::ifstream(dir.File("Clubber.ibk")).good());
  db.Close(table);
  EXPECT_EQ(kstest::ReadFileBytes(dir.File("Clubber.idx")), index);
}
