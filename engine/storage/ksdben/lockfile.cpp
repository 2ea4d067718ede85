// The lock file: its table list and the byte-range locks in it.
#include "engine/storage/ksdben/lockfile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/file_access.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/threads.h"

namespace ksdb {

namespace {

// How long an opener waits for a lock file that another process holds
// exclusively while creating it.
constexpr uint32_t kCreatorWaitMs = 2000;

// Seeded once per process from the system's entropy, the process and the
// clock, so that two processes started together draw different bytes.
std::mt19937& LockGenerator() {
  static std::mt19937 generator([] {
    std::random_device device;
    std::seed_seq seed{device(), static_cast<unsigned>(KSDBGetProcessID()),
                       static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937(seed);
  }());
  return generator;
}

std::mutex& LockGeneratorSection() {
  static std::mutex section;
  return section;
}

uint32_t GetUInt32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PutUInt32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Holds the shared file's in-process section for a scope.
class TLockFileHold {
 public:
  explicit TLockFileHold(TKSDBEngineFile& file) : FFile(file) { FFile.LockFile(); }
  ~TLockFileHold() { FFile.UnlockFile(); }
  TLockFileHold(const TLockFileHold&) = delete;
  TLockFileHold& operator=(const TLockFileHold&) = delete;

 private:
  TKSDBEngineFile& FFile;
};

}  // namespace

uint16_t KSDBRandomLockSlot() {
  std::lock_guard<std::mutex> hold(LockGeneratorSection());
  std::uniform_int_distribution<int32_t> draw(0, 65534);
  const int32_t slot = draw(LockGenerator());
  return static_cast<uint16_t>(slot == 0 ? 1 : slot);
}

bool TKSDBLockBackoff::Wait() {
  const uint32_t elapsed = KSDBTickDiff(FStart, KSDBGetTickCount());
  if (elapsed >= FLimit) return false;
  ++FAttempts;
  // A lock held for one short operation is usually free again after a yield;
  // a lock held longer is waited for in growing sleeps, so a waiter costs no
  // CPU while another process works.
  if (FAttempts <= 3) {
    KSDBYield();
    return true;
  }
  uint32_t sleepMs = 1u << std::min(FAttempts - 3, 5);  // 2 .. 32 ms
  const uint32_t remaining = FLimit - elapsed;
  if (sleepMs > remaining) sleepMs = remaining;
  std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  return true;
}

// --- TKSDBTableLockManager -------------------------------------------------------

TKSDBTableLockManager::TKSDBTableLockManager(TKSDBDatabaseLockManager* Owner) : FLockManager(Owner) {}

int32_t TKSDBTableLockManager::Read(const uint8_t* Buffer, int32_t Available) {
  if (Available < 1) KSDBRaiseError(KSDB_READERR, {.TableName = FLockManager->LockFile().ProperFileName()});
  const int32_t length = Buffer[0];
  if (length + 1 > Available)
    KSDBRaiseError(KSDB_READERR, {.TableName = FLockManager->LockFile().ProperFileName()});
  FTableName.assign(reinterpret_cast<const char*>(Buffer + 1), static_cast<size_t>(length));
  return length + 1;
}

int32_t TKSDBTableLockManager::StoredSize() const {
  return static_cast<int32_t>(std::min<size_t>(FTableName.size(), 255)) + 1;
}

int32_t TKSDBTableLockManager::Write(uint8_t* Buffer) const {
  const int32_t length = StoredSize() - 1;
  Buffer[0] = static_cast<uint8_t>(length);
  std::copy(FTableName.begin(), FTableName.begin() + length, Buffer + 1);
  return length + 1;
}

std::string TKSDBTableLockManager::GetProperDatabaseName() const { return FLockManager->GetProperDatabaseName(); }

int64_t TKSDBTableLockManager::SlotBase() const {
  return Engine().ReadLockByte() - static_cast<int64_t>(FTableID) * Engine().ReadLockRange();
}

int64_t TKSDBTableLockManager::TransByte() const { return Engine().TransLockByte() - FTableID; }

bool TKSDBTableLockManager::ReadLock() {
  if (FLockStates & (lsReadLocked | lsWriteLocked | lsTransLocked)) return false;
  if (!FLockManager->LockRandomByte(FReadLockSlot, Engine().ReadLockTimeout(), SlotBase()))
    KSDBRaiseError(KSDB_READLOCK, {.DatabaseName = GetProperDatabaseName(), .TableName = FTableName});
  SetState(lsReadLocked, true);
  return true;
}

void TKSDBTableLockManager::ReadUnlock() {
  if (!Has(lsReadLocked)) return;
  if (!FLockManager->UnlockByte(FReadLockSlot, SlotBase()))
    KSDBRaiseError(KSDB_READUNLOCK, {.DatabaseName = GetProperDatabaseName(), .TableName = FTableName});
  SetState(lsReadLocked, false);
}

bool TKSDBTableLockManager::WriteLock(bool TransLock) {
  if (Has(lsWriteLocked)) return false;
  bool result = false;
  const uint16_t timeout = Engine().WriteLockTimeout();
  // The transaction byte and the slot are one write lock: a wait for the
  // byte leaves the slot only what is left of the time-out.
  const uint32_t start = KSDBGetTickCount();
  if (TransLock && !Has(lsTransLocked)) {
    if (!FLockManager->LockRange(timeout, 1, TransByte(), start))
      KSDBRaiseError(KSDB_WRITELOCK, {.DatabaseName = GetProperDatabaseName(), .TableName = FTableName});
    SetState(lsTransLocked, true);
    result = true;
  }
  const int64_t range = Engine().WriteLockRange();
  if (FLockManager->LockRange(timeout, range, Engine().WriteLockByte() - FTableID * range, start)) {
    SetState(lsWriteLocked, true);
    return result;
  }
  if (TransLock && result) {
    FLockManager->UnlockRange(1, TransByte());
    SetState(lsTransLocked, false);
  }
  KSDBRaiseError(KSDB_WRITELOCK, {.DatabaseName = GetProperDatabaseName(), .TableName = FTableName});
}

bool TKSDBTableLockManager::TryWriteLock(uint32_t Milliseconds) {
  if (Has(lsWriteLocked)) return true;
  if (FLockManager->ReadOnly()) {
    SetState(lsWriteLocked, true);
    return true;
  }
  const int64_t range = Engine().WriteLockRange();
  TKSDBLockBackoff backoff(KSDBGetTickCount(), Milliseconds);
  for (;;) {
    if (FLockManager->LockFile().LockRegion(Engine().WriteLockByte() - FTableID * range, range, true)) {
      SetState(lsWriteLocked, true);
      return true;
    }
    if (!backoff.Wait()) return false;
  }
}

void TKSDBTableLockManager::WriteUnlock(bool TransUnlock) {
  if (!Has(lsWriteLocked)) return;
  const int64_t range = Engine().WriteLockRange();
  const int64_t slot = Engine().WriteLockByte() - FTableID * range;
  // The end of every post outside a transaction: the slot lies below the
  // transaction byte, and when the lock file's handle holds nothing between
  // them (no other table's lock) one call gives both back.
  if (TransUnlock && Has(lsTransLocked) && slot + range <= TransByte() &&
      FLockManager->UnlockRangesTogether(range, slot, 1, TransByte())) {
    SetState(lsWriteLocked, false);
    SetState(lsTransLocked, false);
    return;
  }
  if (!FLockManager->UnlockRange(range, slot))
    KSDBRaiseError(KSDB_WRITEUNLOCK, {.DatabaseName = GetProperDatabaseName(), .TableName = FTableName});
  SetState(lsWriteLocked, false);
  if (TransUnlock && Has(lsTransLocked)) {
    if (!FLockManager->UnlockRange(1, TransByte()))
      KSDBRaiseError(KSDB_WRITEUNLOCK, {.DatabaseName = GetProperDatabaseName(), .TableName = FTableName});
    SetState(lsTransLocked, false);
  }
}

bool TKSDBTableLockManager::TransLock() {
  if (Has(lsTransLocked)) return false;
  if (!FLockManager->LockRange(Engine().TransLockTimeout(), 1, TransByte()))
    KSDBRaiseError(KSDB_TRANSLOCK, {.DatabaseName = GetProperDatabaseName()});
  SetState(lsTransLocked, true);
  return true;
}

void TKSDBTableLockManager::TransUnlock() {
  if (!Has(lsTransLocked)) return;
  if (!FLockManager->UnlockRange(1, TransByte()))
    KSDBRaiseError(KSDB_TRANSUNLOCK, {.DatabaseName = GetProperDatabaseName()});
  SetState(lsTransLocked, false);
}

// --- TKSDBDatabaseLockManager ----------------------------------------------------

TKSDBDatabaseLockManager::TKSDBDatabaseLockManager(TKSDBLockFileOwner* Owner)
    : FOwner(Owner), FLockFile(std::make_unique<TKSDBEngineFile>()) {}

TKSDBDatabaseLockManager::~TKSDBDatabaseLockManager() {
  ClearEntries();
  if (!FLockFile) return;
  // The entries the opens of this run added reach the disk once, here.
  if (FListUnflushed && FLockFile->IsOpen()) {
    try {
      FLockFile->Flush();
    } catch (const std::exception&) {
      // A list that did not reach the disk is mended at a later open.
    }
  }
  FLockFile->CloseFile();
}

void TKSDBDatabaseLockManager::RaiseDatabaseError(uint16_t Code) const {
  KSDBRaiseError(Code, {.DatabaseName = GetProperDatabaseName()});
}

void TKSDBDatabaseLockManager::Open() {
  const bool inMemory = FOwner->GetInMemory();
  FLockFile->SetFileName(FOwner->GetLockDirectory() + Engine().LockFileName());
  FLockFile->SetHidden(true);
  FLockFile->SetInMemory(inMemory);
  // Long enough for a racing process to finish creating the file, short
  // enough that a folder that cannot hold one opens at once.
  const uint32_t bound = inMemory ? 130 : 3;

  uint32_t start = KSDBGetTickCount();
  bool first = true;
  while (!FLockFile->Exists() && (first || KSDBTickDiff(start, KSDBGetTickCount()) < bound)) {
    first = false;
    bool created = false;
    try {
      FLockFile->SetExclusive(true);
      FLockFile->CreateFile();
      created = true;
      // Every account that may write the folder's tables must be able to
      // lock them: the file takes their access, not this process's umask.
      if (!inMemory) KSDBFileSetAccess(FLockFile->FileName(), KSDBNewLockFileAccess(FOwner->GetLockDirectory()));
      FUpdateCount = 0;
      BuildTableList();
      WriteTableList();
      FLockFile->CloseFile();
      break;
    } catch (const std::exception&) {
      if (created) {
        FLockFile->CloseFile();
        // A half-written lock file would make every later opener read-only.
        try {
          FLockFile->DeleteFile();
        } catch (const std::exception&) {
        }
      }
      ClearEntries();
      FUpdateCount = 0;
      KSDBYield();
    }
  }
  FLockFile->SetExclusive(false);

  // A lock file that this account may not read is no lock file to it: it
  // would wait for nothing and then work without locks beside the others.
  // Waiting does not change permissions, so that is known at once.
  if (!inMemory && FLockFile->Exists() && KSDBFileProbeOpen(FLockFile->FileName(), true) < 0) {
    const int32_t error = KSDBGetLastOSError();
    if (error == EACCES || error == EPERM) {
      FReadOnly = true;
      FLockFileUnreadable = true;
      FLockFileProblem = "The lock file " + FLockFile->FileName() + " cannot be opened for reading: " +
                         KSDBSysErrorMessage(error);
      return;
    }
  }

  // A lock file that opens but whose list does not decode (cut short, or
  // garbage) would otherwise leave the whole folder read-only without a
  // word: nobody else can be relying on it while an exclusive open of it
  // succeeds, so it is then written anew from the folder's tables.
  if (OpenShared(bound) && !inMemory) {
    RebuildDamagedLockFile();
    OpenShared(bound);
  }
  if (!FLockFile->IsOpen()) FReadOnly = true;
  // Read-only media leave the database read-only as they should; a lock
  // file this account may not write in a folder it may write is a
  // permission to mend, and the writes it refuses say so.
  if (!inMemory && FLockFile->IsOpen() && FReadOnly && KSDBFolderMayWrite(FOwner->GetLockDirectory()))
    FLockFileProblem =
        "The lock file " + FLockFile->FileName() + " cannot be opened for writing: " + KSDBSysErrorMessage(EACCES);
}

bool TKSDBDatabaseLockManager::OpenShared(uint32_t Bound) {
  const uint32_t start = KSDBGetTickCount();
  bool first = true;
  bool damaged = false;
  // A lock file another process is still creating is held exclusively until
  // it is complete; giving up after the short bound would leave this
  // database without any locking while the other process writes.  Its
  // creator needs a few milliseconds, a slow disk somewhat more.
  uint32_t openBound = Bound;
  while (!FLockFile->IsOpen() && FLockFile->Exists() &&
         (first || KSDBTickDiff(start, KSDBGetTickCount()) < openBound)) {
    first = false;
    bool opened = false;
    try {
      FLockFile->OpenFile();
      opened = true;
      // Through a descriptor that may only read, a lock is a read lock, and
      // a read lock on any byte of a table's slot refuses the writer's lock
      // of the whole slot.  Such a handle therefore takes no lock at all:
      // the database is read-only, and no lock of this account can hold a
      // writer of another (what remains of it on ksdb.lck is the hold of
      // its sharing byte, which only an exclusive open of the lock file
      // itself waits for, and none does).
      FReadOnly = FLockFile->MarkedReadOnly() || FLockFile->ReadOnly();
      if (!FTableLockManagers.empty()) break;
      LockFileReadLock();
      try {
        ReadTableList();
      } catch (...) {
        LockFileReadUnlock();
        throw;
      }
      LockFileReadUnlock();
      break;
    } catch (const std::exception& e) {
      const auto* engineError = dynamic_cast<const EKSDBEngineError*>(&e);
      // Only a sharing refusal is a creator still at work.
      if (engineError != nullptr && engineError->ErrorCode() == KSDB_OSEACCES && KSDBGetLastOSError() == EBUSY)
        openBound = kCreatorWaitMs;
      damaged = opened && !FReadOnly && engineError != nullptr && engineError->ErrorCode() == KSDB_READERR;
      FLockFile->CloseFile();
      ClearEntries();
      FUpdateCount = 0;
      KSDBYield();
    }
  }
  return !FLockFile->IsOpen() && damaged;
}

void TKSDBDatabaseLockManager::RebuildDamagedLockFile() {
  FLockFile->SetExclusive(true);
  try {
    FLockFile->OpenFile();
  } catch (const std::exception&) {
    FLockFile->SetExclusive(false);
    // Another process has the folder open over this lock file: it cannot be
    // mended under it, and working without locks would corrupt the tables.
    KSDBRaiseError(KSDB_HEADERCORRUPT,
                   {.DatabaseName = GetProperDatabaseName(), .TableName = FLockFile->ProperFileName()});
  }
  try {
    FUpdateCount = 0;
    BuildTableList();
    WriteTableList();
    // The new list may be shorter than the bytes it replaces.
    int64_t length = 8;
    for (const auto& entry : FTableLockManagers) length += entry->StoredSize();
    {
      TLockFileHold hold(*FLockFile);
      FLockFile->Seek(length, KSDB_SEEK_FROM_START);
      FLockFile->Write(nullptr, 0);
    }
    FLockFile->Flush();
  } catch (const std::exception&) {
    // Left as it was, the folder opens read-only as before.
  }
  FLockFile->CloseFile();
  FLockFile->SetExclusive(false);
  ClearEntries();
  FUpdateCount = 0;
}

void TKSDBDatabaseLockManager::BuildTableList() {
  std::vector<std::string> names;
  FOwner->ListTableNames(names);
  ClearEntries();
  // Entries past 4096 would have no lock bytes of their own: such tables
  // fail with 9480 when first opened shared.
  for (const std::string& name : names) {
    if (static_cast<int32_t>(FTableLockManagers.size()) >= KSDB_MAX_LOCK_TABLES) break;
    auto entry = std::make_unique<TKSDBTableLockManager>(this);
    entry->SetTableName(name);
    entry->SetTableID(static_cast<int32_t>(FTableLockManagers.size()) + 1);
    AddEntry(std::move(entry));
  }
}

void TKSDBDatabaseLockManager::DecodeEntries(const uint8_t* Image, int32_t Size) {
  int32_t walked = 0;
  int32_t position = 0;
  while (walked < Size) {
    if (position < static_cast<int32_t>(FTableLockManagers.size())) {
      walked += FTableLockManagers[position]->StoredSize();
    } else {
      if (position >= KSDB_MAX_LOCK_TABLES) break;
      auto entry = std::make_unique<TKSDBTableLockManager>(this);
      walked += entry->Read(Image + walked, Size - walked);
      entry->SetTableID(position + 1);
      AddEntry(std::move(entry));
    }
    ++position;
  }
}

void TKSDBDatabaseLockManager::ReadTableList() {
  if (FReadOnly) return;
  TLockFileHold hold(*FLockFile);
  struct TFreeBlock {
    std::vector<uint8_t>& Block;
    ~TFreeBlock() { std::vector<uint8_t>().swap(Block); }
  } freeBlock{FLockFileBuffer};
  uint8_t head[8];
  FLockFile->ReadAt(0, head, 4, false);
  const uint32_t count = GetUInt32(head);
  if (count == FUpdateCount) return;
  FLockFile->ReadAt(4, head + 4, 4, false);
  const uint32_t size = GetUInt32(head + 4);
  // Size counts itself; anything else is not a lock file this engine wrote.
  if (size < 4 || size > 4 + static_cast<uint32_t>(KSDB_MAX_LOCK_TABLES) * 256u)
    KSDBRaiseError(KSDB_READERR, {.TableName = FLockFile->ProperFileName()});
  FLockFileBuffer.resize(size - 4);
  if (size > 4) FLockFile->ReadAt(8, FLockFileBuffer.data(), static_cast<int32_t>(size - 4), false);
  DecodeEntries(FLockFileBuffer.data(), static_cast<int32_t>(size - 4));
  FUpdateCount = count;
}

void TKSDBDatabaseLockManager::WriteTableList(bool Flush) {
  if (FReadOnly) return;
  TLockFileHold hold(*FLockFile);
  struct TFreeBlock {
    std::vector<uint8_t>& Block;
    ~TFreeBlock() { std::vector<uint8_t>().swap(Block); }
  } freeBlock{FLockFileBuffer};
  int32_t size = 4;
  for (const auto& entry : FTableLockManagers) size += entry->StoredSize();
  // The count, Size and the entries go out in one write: every reader holds
  // the lock file's read lock, which this writer's write lock excludes, so
  // none can see the count before its entries.
  FLockFileBuffer.assign(static_cast<size_t>(size) + 4, 0);
  const uint32_t next = KSDBNextLockUpdateCount(FUpdateCount);
  PutUInt32(FLockFileBuffer.data(), next);
  PutUInt32(FLockFileBuffer.data() + 4, static_cast<uint32_t>(size));
  int32_t at = 8;
  for (const auto& entry : FTableLockManagers) at += entry->Write(FLockFileBuffer.data() + at);
  FLockFile->WriteAt(0, FLockFileBuffer.data(), size + 4);
  if (Flush) {
    FLockFile->Flush();
    FListUnflushed = false;
  } else {
    FListUnflushed = true;
  }
  FUpdateCount = next;
}

TKSDBTableLockManager* TKSDBDatabaseLockManager::AddTable(const std::string& TableName) {
  // An entry, once in the file, keeps its place for good: one this list
  // already holds is the answer without looking at the file again.
  if (const int32_t known = FindTable(TableName); known >= 0) return FTableLockManagers[known].get();
  LockFileWriteLock();
  try {
    ReadTableList();
    const int32_t found = FindTable(TableName);
    TKSDBTableLockManager* result = nullptr;
    if (found >= 0) {
      result = FTableLockManagers[found].get();
    } else {
      CheckTableLimit();
      auto entry = std::make_unique<TKSDBTableLockManager>(this);
      entry->SetTableName(TableName);
      entry->SetTableID(static_cast<int32_t>(FTableLockManagers.size()) + 1);
      result = entry.get();
      AddEntry(std::move(entry));
      try {
        WriteTableList(false);
      } catch (...) {
        // The file did not take the entry: neither does the list.
        DropLastEntry();
        throw;
      }
    }
    LockFileWriteUnlock();
    return result;
  } catch (...) {
    try {
      LockFileWriteUnlock();
    } catch (const std::exception&) {
    }
    throw;
  }
}

// FByName orders the positions by name, and equal names by position: the
// first of them is the entry the list holds first.
bool TKSDBDatabaseLockManager::NameBefore(int32_t Position, std::string_view Name, int32_t NamePosition) const {
  const int cmp = KSDBCompareText(FTableLockManagers[static_cast<size_t>(Position)]->TableName(), Name);
  return cmp < 0 || (cmp == 0 && Position < NamePosition);
}

void TKSDBDatabaseLockManager::AddEntry(std::unique_ptr<TKSDBTableLockManager> Entry) {
  const int32_t position = static_cast<int32_t>(FTableLockManagers.size());
  const std::string& name = Entry->TableName();
  FTableLockManagers.push_back(std::move(Entry));
  auto at = std::lower_bound(FByName.begin(), FByName.end(), position,
                             [&](int32_t p, int32_t) { return NameBefore(p, name, position); });
  FByName.insert(at, position);
}

void TKSDBDatabaseLockManager::DropLastEntry() {
  const int32_t last = static_cast<int32_t>(FTableLockManagers.size()) - 1;
  FByName.erase(std::find(FByName.begin(), FByName.end(), last));
  FTableLockManagers.pop_back();
}

void TKSDBDatabaseLockManager::ClearEntries() {
  FTableLockManagers.clear();
  FByName.clear();
}

int32_t TKSDBDatabaseLockManager::FindTable(const std::string& TableName) const {
  auto at = std::lower_bound(FByName.begin(), FByName.end(), 0,
                             [&](int32_t p, int32_t) { return NameBefore(p, TableName, -1); });
  if (at == FByName.end()) return -1;
  return KSDBCompareText(FTableLockManagers[static_cast<size_t>(*at)]->TableName(), TableName) == 0 ? *at : -1;
}

void TKSDBDatabaseLockManager::CheckTableLimit() const {
  if (static_cast<int32_t>(FTableLockManagers.size()) > KSDB_MAX_LOCK_TABLES - 1)
    RaiseDatabaseError(KSDB_DATABASEFULL);
}

void TKSDBDatabaseLockManager::TransLockDatabase() {
  if (!LockRange(Engine().TransLockTimeout(), Engine().TransLockRange(),
                 Engine().TransLockByte() - Engine().TransLockRange()))
    RaiseDatabaseError(KSDB_TRANSLOCK);
  for (auto& entry : FTableLockManagers) entry->SetState(lsTransLocked, true);
}

void TKSDBDatabaseLockManager::TransUnlockDatabase() {
  if (!UnlockRange(Engine().TransLockRange(), Engine().TransLockByte() - Engine().TransLockRange()))
    RaiseDatabaseError(KSDB_TRANSUNLOCK);
  for (auto& entry : FTableLockManagers) entry->SetState(lsTransLocked, false);
}

void TKSDBDatabaseLockManager::TransWriteLockDatabase() {
  if (!LockRange(Engine().WriteLockTimeout(), Engine().TransWriteLockRange(),
                 Engine().WriteLockByte() - Engine().TransWriteLockRange()))
    RaiseDatabaseError(KSDB_TRANSLOCK);
  for (auto& entry : FTableLockManagers) entry->SetState(lsWriteLocked, true);
}

void TKSDBDatabaseLockManager::TransWriteUnlockDatabase() {
  if (!UnlockRange(Engine().TransWriteLockRange(), Engine().WriteLockByte() - Engine().TransWriteLockRange()))
    RaiseDatabaseError(KSDB_TRANSUNLOCK);
  for (auto& entry : FTableLockManagers) entry->SetState(lsWriteLocked, false);
}

void TKSDBDatabaseLockManager::TransWriteUnlockAndUnlockDatabase() {
  const int64_t writeOffset = Engine().WriteLockByte() - Engine().TransWriteLockRange();
  const int64_t transOffset = Engine().TransLockByte() - Engine().TransLockRange();
  // With the default ranges the two lie side by side: one call gives both
  // back.  While this handle holds both, it holds nothing else inside them.
  if (FReadOnly || writeOffset + Engine().TransWriteLockRange() != transOffset) {
    TransWriteUnlockDatabase();
    TransUnlockDatabase();
    return;
  }
  if (!FLockFile->UnlockRegionsWithin(writeOffset, Engine().TransWriteLockRange() + Engine().TransLockRange()))
    RaiseDatabaseError(KSDB_TRANSUNLOCK);
  for (auto& entry : FTableLockManagers) {
    entry->SetState(lsWriteLocked, false);
    entry->SetState(lsTransLocked, false);
  }
}

void TKSDBDatabaseLockManager::LockFileReadLock() {
  if (!LockRandomByte(FLockSlot, KSDB_LOCK_FILE_TIMEOUT, Engine().FileLockByte() - Engine().FileLockRange()))
    RaiseDatabaseError(KSDB_LOCKREADLOCK);
}

void TKSDBDatabaseLockManager::LockFileReadUnlock() {
  if (!UnlockByte(FLockSlot, Engine().FileLockByte() - Engine().FileLockRange()))
    RaiseDatabaseError(KSDB_LOCKREADUNLOCK);
}

void TKSDBDatabaseLockManager::LockFileWriteLock() {
  if (!LockRange(KSDB_LOCK_FILE_TIMEOUT, Engine().FileLockRange(), Engine().FileLockByte() - Engine().FileLockRange()))
    RaiseDatabaseError(KSDB_LOCKWRITELOCK);
}

void TKSDBDatabaseLockManager::LockFileWriteUnlock() {
  if (!UnlockRange(Engine().FileLockRange(), Engine().FileLockByte() - Engine().FileLockRange()))
    RaiseDatabaseError(KSDB_LOCKWRITEUNLOCK);
}

bool TKSDBDatabaseLockManager::TryLock(int64_t Offset, int64_t Length) {
  return FLockFile->LockRegion(Offset, Length, true);
}

bool TKSDBDatabaseLockManager::LockRandomByte(uint16_t& Slot, uint16_t Timeout, int64_t Base) {
  if (FReadOnly) return true;
  if (Timeout == 0) return false;
  const uint32_t start = KSDBGetTickCount();
  TKSDBLockBackoff backoff(start, static_cast<uint32_t>(Timeout) * 1000u);
  for (;;) {
    Slot = KSDBRandomLockSlot();
    if (TryLock(Base + Slot - 1, 1)) return true;
    if (!backoff.Wait()) return false;
  }
}

bool TKSDBDatabaseLockManager::UnlockByte(uint16_t Slot, int64_t Base) {
  if (FReadOnly) return true;
  return FLockFile->LockRegion(Base + Slot - 1, 1, false);
}

bool TKSDBDatabaseLockManager::LockRange(uint16_t Timeout, int64_t Length, int64_t Offset) {
  return LockRange(Timeout, Length, Offset, KSDBGetTickCount());
}

bool TKSDBDatabaseLockManager::LockRange(uint16_t Timeout, int64_t Length, int64_t Offset, uint32_t Start) {
  if (FReadOnly) return true;
  if (Timeout == 0) return false;
  // Every attempt is a non-blocking F_OFD_SETLK, and the backoff never
  // sleeps past the limit: whoever holds the bytes, and however long, the
  // wait ends at its time-out.
  TKSDBLockBackoff backoff(Start, static_cast<uint32_t>(Timeout) * 1000u);
  for (;;) {
    if (TryLock(Offset, Length)) return true;
    if (!backoff.Wait()) return false;
  }
}

bool TKSDBDatabaseLockManager::UnlockRange(int64_t Length, int64_t Offset) {
  if (FReadOnly) return true;
  return FLockFile->LockRegion(Offset, Length, false);
}

bool TKSDBDatabaseLockManager::UnlockRangesTogether(int64_t Length1, int64_t Offset1, int64_t Length2,
                                                    int64_t Offset2) {
  if (FReadOnly) return true;
  return FLockFile->UnlockTwoRegions(Offset1, Length1, Offset2, Length2);
}

}  // namespace ksdb
