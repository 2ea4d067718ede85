/*
 * Exercises the engine manager: its lock-byte arithmetic, its cycle of Initialize and Reset, and
 * the sessions, custom functions and error numbers it holds. The fixture hands each test the
 * manager returned by KSDBGetEngineManager, already reset; tests that need locks, locales or
 * functions then call Initialize themselves. Reset drops that state but keeps settings, so the
 * fixture puts changed settings back by hand. Where default values matter, a separate local
 * manager is used instead.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "engine/storage/ksdben.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdblb/os.h"

namespace ksdb {
namespace {

class EngineManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = KSDBGetEngineManager();
    manager->Reset();
  }
  // Reset alone is not enough here, since the signature, data extension, buffer size and custom
  // function handler all survive it and would reach the next test. A test that changes some other
  // setting has to restore it itself or add it to this list.
  void TearDown() override {
    manager->Reset();
    manager->SetSignature(KSDB_DEFAULT_SIGNATURE);
    manager->SetDataExtension(".dat");
    manager->SetMaxDataBufferSize(32768);
    manager->OnGetCustomFunctions = nullptr;
  }
  TKSDBEngineManager* manager = nullptr;
};

TEST_F(EngineManagerTest, LockLayoutAfterInitialize) {
  manager->Initialize("ksdb.lck");
  ASSERT_TRUE(manager->Initialized());
  // The positions step down from the largest signed 64-bit value. TransLockByte is FileLockByte -
  // 0xFFFF, and ReadLockByte lies another 4096 below that. TransWriteLockRange is 4096 * 0xFFFF =
  // 0xFFFF000, and SemaphoreLockByte is RecordLockByte - 1000000000. They are written as literals
  // so that a change to the arithmetic shows up, because byte locks exclude each other only while
  // everyone uses the same bytes.
  const struct {
    const char* name;
    int64_t actual;
    int64_t expected;
  } cases[] = {
      {"MaximumFileSize", manager->MaximumFileSize(), 128000000000LL},
      {"MaximumNumRecords", manager->MaximumNumRecords(), 1000000000},
      {"FileLockByte", manager->FileLockByte(), 0x7FFFFFFFFFFFFFFFLL},
      {"RecordLockByte", manager->RecordLockByte(), 0x7FFFFFFFFFFFFFFFLL},
      {"FileLockRange", manager->FileLockRange(), 0xFFFF},
      {"TransLockRange", manager->TransLockRange(), 4096},
      {"ReadLockRange", manager->ReadLockRange(), 0xFFFF},
      {"WriteLockRange", manager->WriteLockRange(), 0xFFFF},
      {"TransWriteLockRange", manager->TransWriteLockRange(), 0xFFFF000},
      {"RecordLockRange", manager->RecordLockRange(), 1000000000},
      {"TransLockByte", manager->TransLockByte(), 0x7FFFFFFFFFFF0000LL},
      {"ReadLockByte", manager->ReadLockByte(), 0x7FFFFFFFFFFEF000LL},
      {"WriteLockByte", manager->WriteLockByte(), 0x7FFFFFFFFFFEF000LL},
      {"TransWriteLockByte", manager->TransWriteLockByte(), 0x7FFFFFFFFFFEF000LL},
      {"SemaphoreLockByte", manager->SemaphoreLockByte(), 0x7FFFFFFFC46535FFLL},
      {"SemaphoreLockRange", manager->SemaphoreLockRange(), 1024},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  EXPECT_EQ(manager->LockFileName(), "ksdb.lck");
}

TEST_F(EngineManagerTest, LockLayoutRulesHold) {
  manager->Initialize("ksdb.lck");
  const TKSDBEngineManager& m = *manager;
  // A table's write range is exactly its read slot.
  for (int64_t t : {1, 2, 4095, 4096}) {
    // Slot 1 starts at 0x7FFFFFFFFFFEF000 - 0xFFFF = 0x7FFFFFFFFFFDF001, and higher table numbers
    // lie lower. Because the write range has the same start and length, an exclusive lock on it
    // conflicts with a read lock held anywhere in that slot.
    int64_t readSlotStart = m.ReadLockByte() - t * m.ReadLockRange();
    int64_t writeStart = m.WriteLockByte() - t * m.WriteLockRange();
    EXPECT_EQ(writeStart, readSlotStart);
    EXPECT_EQ(m.WriteLockRange(), m.ReadLockRange());
  }
  // The transaction write range covers all 4,096 slots at once and stays
  // below the per-table transaction bytes.
  int64_t lowestSlot = m.ReadLockByte() - 4096 * m.ReadLockRange();
  // One lock of this range therefore reaches down to the start of slot 4096 and conflicts with the
  // locks of all tables together.
  EXPECT_EQ(m.WriteLockByte() - m.TransWriteLockRange(), lowestSlot);
  // Both comparisons hold with equality at present, so the areas touch without a gap: widening the
  // transaction or file range without moving the bytes below it makes them overlap.
  EXPECT_LE(m.ReadLockByte(), m.TransLockByte() - 4096);
  EXPECT_LE(m.TransLockByte(), m.FileLockByte() - m.FileLockRange());
  // Record 1,000,000,000 locks the byte at SemaphoreLockByte, the lowest
  // byte of the table-lock range; semaphore 1 the byte below.
  int64_t highestRecord = m.RecordLockByte() - 1000000000;
  EXPECT_EQ(highestRecord, m.SemaphoreLockByte());
  EXPECT_EQ(m.RecordLockByte() - m.RecordLockRange(), m.SemaphoreLockByte());
  EXPECT_EQ(m.SemaphoreLockByte() - 1, highestRecord - 1);
  int64_t lowestSemaphore = m.SemaphoreLockByte() - m.SemaphoreLockRange();
  EXPECT_GT(lowestSemaphore, 0);
  EXPECT_LT(m.SemaphoreLockByte() - 1, highestRecord);
}

TEST_F(EngineManagerTest, ResetKeepsSettingsAndDropsState) {
  manager->SetSignature("Other Sig");
  manager->SetDataExtension(".kdt");
  manager->SetMaxDataBufferSize(4096);
  // Assigning the handler calls nothing yet; Initialize runs it. That is why the function count
  // falls to 0 after Reset and returns to 1 after the second Initialize.
  manager->OnGetCustomFunctions = [](uint16_t& count, std::vector<TKSDBFunctionDefinition*>& defs) {
    defs.push_back(new TKSDBFunctionDefinition{"Twice", 6, 0, 1, {}});
    count = 1;
  };
  manager->Initialize("custom.lck");
  TKSDBSessionManager* session = manager->StartSession();
  // Leaves a session with an open database behind, so Reset has to cope with more than an idle
  // one.
  session->OpenDatabase("Memory", "");
  ASSERT_EQ(manager->SessionCount(), 1u);
  // An in-memory table file lives on after its last handle closes ...
  TKSDBFile* file = nullptr;
  // Returns a handle above 0 on success and passes the file object back through the reference;
  // CloseFile needs both.
  int32_t handle = manager->FileRegistry().CreateFile("Temp/Club.dat", true, file, false, false);
  ASSERT_GT(handle, 0);
  manager->FileRegistry().CloseFile(file, true, handle);
  ASSERT_TRUE(manager->FileRegistry().FileExists("Temp/Club.dat", true, false));
  ASSERT_EQ(manager->FunctionCount(), 1);

  manager->Reset();
  EXPECT_FALSE(manager->Initialized());
  EXPECT_EQ(manager->SessionCount(), 0u);
  EXPECT_EQ(manager->FunctionCount(), 0);
  EXPECT_TRUE(manager->LocaleList().empty());
  // ... but not past Reset.
  EXPECT_FALSE(manager->FileRegistry().FileExists("Temp/Club.dat", true, false));

  // The second start must rebuild from the kept settings: one function rather than two shows the
  // old definition is gone, and the locale list is filled again.
  manager->Initialize("custom.lck");
  EXPECT_EQ(manager->Signature(), "Other Sig");
  EXPECT_TRUE(KSDBMD5DigestsMatch(manager->SignatureDigest(), KSDBMD5OfString("Other Sig")));
  EXPECT_EQ(manager->DataExtension(), ".kdt");
  EXPECT_EQ(manager->MaxDataBufferSize(), 4096);
  EXPECT_EQ(manager->FunctionCount(), 1);
  EXPECT_EQ(manager->SessionCount(), 0u);
  EXPECT_EQ(manager->LocaleList().front()->Name(), "ANSI Standard");
}

TEST_F(EngineManagerTest, DefaultsAndSignature) {
  // A local manager is used because the shared one may already carry changed settings.
  TKSDBEngineManager fresh;
  EXPECT_FALSE(fresh.Initialized());
  EXPECT_FALSE(fresh.IsServer());
  EXPECT_EQ(fresh.LockFileName(), "ksdb.lck");
  EXPECT_EQ(std::string(KSDB_DEFAULT_SIGNATURE).size(), 10u);
  EXPECT_EQ(fresh.Signature(), KSDB_DEFAULT_SIGNATURE);
  // Temporary files share the extensions of ordinary ones, so the extension alone cannot tell them
  // apart.
  const std::pair<std::string, std::string> extensions[] = {
      {fresh.DataExtension(), ".dat"},       {fresh.IndexExtension(), ".idx"},
      {fresh.BlobExtension(), ".blb"},       {fresh.DataBackupExtension(), ".dbk"},
      {fresh.IndexBackupExtension(), ".ibk"}, {fresh.BlobBackupExtension(), ".bbk"},
      {fresh.DataUpgradeExtension(), ".dup"}, {fresh.IndexUpgradeExtension(), ".iup"},
      {fresh.BlobUpgradeExtension(), ".bup"}, {fresh.DataTempExtension(), ".dat"},
      {fresh.IndexTempExtension(), ".idx"},  {fresh.BlobTempExtension(), ".blb"}};
  for (const auto& [actual, expected] : extensions) EXPECT_EQ(actual, expected);
  EXPECT_EQ(fresh.MaxIndexBufferSize(), 65536);
  EXPECT_EQ(fresh.MaxBlobBufferCount(), 8192);
  EXPECT_EQ(fresh.FilterIndexThreshhold(), 1);
  EXPECT_EQ(fresh.ReadLockTimeout(), 90);
  EXPECT_EQ(fresh.MaxReadLockCount(), 100);

  // Held by value, so it stays the old digest while SetSignature recomputes the manager's own. The
  // new digest is there at once, without Initialize.
  TMD5Digest defaultDigest = fresh.SignatureDigest();
  EXPECT_TRUE(KSDBMD5DigestsMatch(defaultDigest, TKSDBEngineManager::DefaultSignatureDigest()));
  fresh.SetSignature("Something else");
  EXPECT_FALSE(KSDBMD5DigestsMatch(fresh.SignatureDigest(), defaultDigest));
  fresh.SetSignature(KSDB_DEFAULT_SIGNATURE);
  EXPECT_TRUE(KSDBMD5DigestsMatch(fresh.SignatureDigest(), defaultDigest));
}

TEST_F(EngineManagerTest, Versions) {
  const char* texts[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  // The version code is an index, not the number shown: 4 stands for "2.00". Code 7 is the first
  // one out of range and 255 the largest a uint8_t can hold.
  for (uint8_t v = 0; v < 7; ++v) {
    EXPECT_TRUE(TKSDBEngineManager::ValidVersion(v));
    EXPECT_EQ(TKSDBEngineManager::VersionToStr(v), texts[v]);
  }
  EXPECT_FALSE(TKSDBEngineManager::ValidVersion(7));
  EXPECT_EQ(TKSDBEngineManager::VersionToStr(7), "");
  EXPECT_EQ(TKSDBEngineManager::VersionToStr(255), "");
}

TEST_F(EngineManagerTest, SessionsStartAndClose) {
  manager->Initialize("ksdb.lck");
  TKSDBSessionManager* a = manager->StartSession();
  TKSDBSessionManager* b = nullptr;
  manager->StartSession(b);
  EXPECT_EQ(manager->SessionCount(), 2u);
  EXPECT_EQ(a->EngineManager(), manager);

  // Built directly, not through StartSession, so the manager does not list it. CloseSession must
  // look a pointer up before acting on it, or it would destroy an object that lives on the stack.
  TKSDBSessionManager stranger(manager);
  manager->CloseSession(&stranger);  // not in the list: nothing changes
  manager->CloseSession(nullptr);
  EXPECT_EQ(manager->SessionCount(), 2u);
  manager->CloseSession(a);
  EXPECT_EQ(manager->SessionCount(), 1u);
  manager->CloseSession(a);  // already gone
  EXPECT_EQ(manager->SessionCount(), 1u);
}

TEST_F(EngineManagerTest, SessionFactoryMakesTheSessionClass) {
  struct CountingSession : TKSDBSessionManager {
    using TKSDBSessionManager::TKSDBSessionManager;
  };
  // The factory receives the manager as owner and passes it to the inherited constructor;
  // StartSession still returns the base pointer, hence the dynamic_cast.
  manager->SetSessionFactory(
      [](TKSDBEngineManager* owner) { return std::make_unique<CountingSession>(owner); });
  TKSDBSessionManager* s = manager->StartSession();
  EXPECT_NE(dynamic_cast<CountingSession*>(s), nullptr);
  // TearDown does not clear the factory, so without this line later tests would go on creating the
  // local class.
  manager->SetSessionFactory(nullptr);
}

TEST_F(EngineManagerTest, CustomFunctionDefinitions) {
  manager->OnGetCustomFunctions = [](uint16_t& count, std::vector<TKSDBFunctionDefinition*>& defs) {
    defs.push_back(new TKSDBFunctionDefinition{"DaysBetween", 6, 0, 2, {}});
    defs.push_back(new TKSDBFunctionDefinition{"Initials", 1, 0, 1, {}});
    count = 2;
  };
  manager->Initialize("ksdb.lck");
  EXPECT_EQ(manager->FunctionCount(), 2);
  // Positions count from 1, so with two functions both 0 and 3 are outside and give null. Lookup
  // by name ignores case.
  EXPECT_EQ(manager->GetFunctionDefinitionByPos(0), nullptr);
  EXPECT_EQ(manager->GetFunctionDefinitionByPos(3), nullptr);
  ASSERT_NE(manager->GetFunctionDefinitionByPos(2), nullptr);
  EXPECT_EQ(manager->GetFunctionDefinitionByPos(2)->FunctionName, "Initials");
  EXPECT_EQ(manager->GetFunctionDefinitionByName("daysbetween"), manager->GetFunctionDefinitionByPos(1));
  EXPECT_EQ(manager->GetFunctionDefinitionByName("Unknown"), nullptr);

  int32_t size = -1;
  // A non-null start value proves that the call itself set the result to null.
  void* result = reinterpret_cast<void*>(1);
  manager->CustomFunction("Initials", 0, nullptr, nullptr, 1, 0, size, result);
  EXPECT_EQ(result, nullptr);  // no handler: no value
}

TEST_F(EngineManagerTest, OSErrorIsPendingForTheNextRaiseOnly) {
  KSDBSetLastOSError(ENOENT);
  // Translates the system's ENOENT to the engine code and leaves it pending for the next raise.
  EXPECT_EQ(manager->OSError(), KSDB_OSENOENT);
  EXPECT_EQ(manager->OSErrorNumber(), KSDB_OSENOENT);
  try {
    manager->RaiseError(KSDB_OSENOENT, "", "", "", "Person");
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.OSErrorCode(), KSDB_OSENOENT);
    EXPECT_EQ(e.Message(), "KSDB Engine Error # 11010 Table or backup file 'Person' does not exist");
  }
  // The raise has used up the pending number, while the last number stays readable. The second
  // error below therefore carries only the socket number.
  EXPECT_EQ(manager->OSErrorNumber(), 0);
  EXPECT_EQ(manager->LastOSErrorNumber(), KSDB_OSENOENT);
  manager->SetSocketErrorNumber(10054);
  try {
    manager->RaiseError(KSDB_REMOTECOMMLOST, "srv");
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.SocketErrorCode(), 10054);
    EXPECT_EQ(e.OSErrorCode(), 0);
  }
}

TEST_F(EngineManagerTest, ServerAdministrationIsEmpty) {
  // The lists start with an entry so that clearing them can be told from leaving them alone.
  std::vector<std::string> list = {"x"};
  manager->GetServerUserNames(list);
  EXPECT_TRUE(list.empty());
  list = {"x"};
  manager->GetServerDatabaseNames(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(manager->ServerConnect(), nullptr);
  EXPECT_FALSE(manager->DisconnectServerSession(1));
  EXPECT_EQ(manager->GetServerSessionCount(), 0);
  EXPECT_EQ(manager->GetServerUpTime(), 0);
  // Nothing is asserted for these two; they only have to return without throwing.
  manager->StartMainServer();
  manager->StopMainServer();
}

}  // namespace
}  // namespace ksdb
