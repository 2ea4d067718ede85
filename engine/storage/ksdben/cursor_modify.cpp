// Appends, modifications, deletions and edits with their locks, checks,
// index upkeep, triggers and error hook; record, table and semaphore locks;
// flushing.
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/table_manager.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// The undo point of a post of a table opened exclusively: a post that
// raises leaves the table's cache as the posts before it left it
// (TKSDBTableManager::BeginPost).  Kept once the post has taken effect.
class TPostUndo {
 public:
  TPostUndo(TKSDBTableManager& Table, bool Wanted) : FTable(Wanted && Table.BeginPost() ? &Table : nullptr) {}
  ~TPostUndo() {
    if (FTable != nullptr) FTable->UndoPost();
  }
  void Keep() {
    if (FTable != nullptr) FTable->EndPost();
    FTable = nullptr;
  }
  TPostUndo(const TPostUndo&) = delete;
  TPostUndo& operator=(const TPostUndo&) = delete;

 private:
  TKSDBTableManager* FTable;
};

// Gives a pinned record slot back to the cache however the scope ends.
class TSlotHold {
 public:
  TSlotHold(TKSDBCursor& Cursor, TKSDBRecord* Record) : FCursor(Cursor), FRecord(Record) {}
  ~TSlotHold() { Release(); }
  // Gives the slot back now: the flush writes only released buffers.
  void Release() {
    TKSDBRecord* record = FRecord;
    FRecord = nullptr;
    FCursor.PutRecord(record);
  }
  TSlotHold(const TSlotHold&) = delete;
  TSlotHold& operator=(const TSlotHold&) = delete;
  TKSDBRecord* operator->() const { return FRecord; }
  TKSDBRecord* Get() const { return FRecord; }

 private:
  TKSDBCursor& FCursor;
  TKSDBRecord* FRecord;
};

// Runs every step of a post's clean-up, even after one of them fails, and
// then raises the first failure.  The refresh of the range reads the table;
// a read that fails there must not keep the record and table locks that the
// steps after it give back: another process would wait on them until this
// one closes the table.
void RunEveryStep(std::initializer_list<std::function<void()>> Steps) {
  std::exception_ptr first;
  for (const auto& step : Steps) {
    try {
      step();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace

// ---------------------------------------------------------------------------
// Hooks

void TKSDBCursor::FireTrigger(uint8_t Kind, int32_t RecordNumber, const uint8_t* RecordBuffer,
                              const uint8_t* OldBuffer) {
  if (FSuppressTriggers) return;
  KSDBGetEngineManager()->Trigger(Kind, SessionManager(), FDatabaseManager, this, RecordNumber, RecordBuffer,
                                  OldBuffer);
}

uint8_t TKSDBCursor::FireError(uint8_t Kind, int32_t RecordNumber, const uint8_t* RecordBuffer,
                               const std::exception& E) {
  uint8_t response = erFail;
  if (FSuppressTriggers) return response;
  KSDBGetEngineManager()->Error(Kind, SessionManager(), FDatabaseManager, this, RecordNumber, RecordBuffer, E,
                                response);
  return response;
}

void TKSDBCursor::FireLockTrigger(uint8_t Kind, int32_t RecordNumber) {
  if (FSuppressTriggers) return;
  KSDBGetEngineManager()->RecordLockTrigger(Kind, SessionManager(), FDatabaseManager, this, RecordNumber);
}

void TKSDBCursor::WithErrorHook(uint8_t Kind, const uint8_t* RecordBuffer,
                                const std::function<int32_t()>& RecordNumber, const std::function<void()>& Body) {
  for (;;) {
    try {
      Body();
      return;
    } catch (const ks::EAbort&) {
      throw;
    } catch (const std::exception& e) {
      const uint8_t response = FireError(Kind, RecordNumber(), RecordBuffer, e);
      if (response == erRetry) continue;
      if (response == erAbort) ks::Abort();
      throw;
    }
  }
}

// ---------------------------------------------------------------------------
// Edits

void TKSDBCursor::StartEdit(const uint8_t* RecordBuffer) {
  ResolvePendingBegin();
  const int32_t number = CurrentPhysicalNumber();
  if (number == 0 || IsBOF() || IsEOF()) return;
  std::memcpy(FLastRecord.data(), FCurrentRecord.data(), FRecordSize);
  const bool pessimistic = SessionManager()->LockProtocol() == lpPessimistic;
  if (pessimistic) LockRecord(number);
  if (FExclusive) return;
  // The record as stored now, whatever this cursor read before.
  ReadRecord(number, FCurrentRecord.data());
  const bool changed = FCurrentRecord[0] == KSDB_RECORD_FREE ||
                       (RecordBuffer != nullptr && GetRecordHash(RecordBuffer) != GetRecordHash(FCurrentRecord.data()));
  if (changed) {
    if (pessimistic) UnlockRecord(number);
    RaiseError(KSDB_KEYORRECDELETED);
  }
}

void TKSDBCursor::CancelRecord() {
  if (IsRemote()) {
    RemoteCancelRecord();
    return;
  }
  const int32_t number = GetRecordNo(FLastRecord.data());
  if (SessionManager()->LockProtocol() == lpPessimistic && number > 0 && FTableManager != nullptr &&
      FTableManager->CheckForRecordLock(number)) {
    UnlockRecord(number);
  }
  ClearRecord(FLastRecord.data());
}

uint16_t TKSDBCursor::CloneCurrentRecord(uint8_t* RecordBuffer) {
  if (IsRemote()) return RemoteCloneCurrentRecord(RecordBuffer);
  TOperationCheck check(*this);
  RefreshCurrentRecord(KSDB_DIRECTION_NONE);
  VerifyCurrentRecord(KSDB_DIRECTION_NONE);
  if (IsBOF() && IsEOF()) return KSDB_NOCURRREC;
  if (RecordBuffer == nullptr) return 0;
  ClearRecord(RecordBuffer);
  std::vector<uint8_t> value(KSDB_MAX_KEY_SIZE > FRecordSize ? KSDB_MAX_KEY_SIZE : FRecordSize);
  for (int32_t pos = 1; pos <= FFieldCount; ++pos) {
    const TKSDBFieldDefinition* f = GetFieldDefinitionByPos(pos);
    bool blank = true;
    GetField(pos, FCurrentRecord.data(), value.data(), blank);
    if (blank) continue;
    // BLOB values are copied by the BLOB layer (CopyBlobBlocks and the
    // buffers it opens); auto-increment values are left for the append.
    if (f->DataType == KSDB_TYPE_BLOB) continue;
    if (f->DataType == KSDB_TYPE_INTEGER && f->SubType == KSDB_SUBTYPE_AUTOINC) continue;
    PutField(pos, RecordBuffer, value.data());
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Append

void TKSDBCursor::AppendRecord(uint8_t* RecordBuffer, bool RefreshFilter, bool SetRecordHash, bool SkipKeyChecks,
                               bool SkipAutoInc, bool CopyRecordNo) {
  ResolvePendingBegin();
  if (IsRemote()) {
    RemoteAppendRecord(RecordBuffer, RefreshFilter);
    return;
  }
  CheckNotReadOnly();
  TKSDBDataFile& data = FTableManager->DataFile();
  WithErrorHook(
      etInsertFailed, RecordBuffer, [] { return -1; },
      [&] {
        ClearRecord(FLastRecord.data());
        FireTrigger(ttBeforeInsert, -1, RecordBuffer, FLastRecord.data());
        bool writeLocked = false;
        bool flushing = false;
        int32_t locked = 0;
        const int32_t savedIndex = IndexPos();
        // A post that raises has not taken effect: the cursor stays on the
        // record it was on, not on a slot the table no longer holds.
        const int32_t savedRecordNumber = FCurRecordNumber;
        const std::vector<uint8_t> savedCurrent(FCurrentRecord.begin(), FCurrentRecord.end());
        auto finish = [&] {
          RunEveryStep({[&] {
                          SelectIndex(savedIndex);
                          if (RefreshFilter) {
                            RefreshRangeAndFilterUpdate(true, FCurrentRecord.data(), nullptr);
                            RepositionCurrentRecord();
                          }
                        },
                        [&] { UnlockTakenRecord(locked); }, [&] {
                          if (writeLocked) WriteUnlockTable();
                        }});
        };
        try {
          writeLocked = LockForPost();
          TPostUndo undo(*FTableManager, !FCachedUpdates);
          if (!FCachedUpdates && !FExclusive) FreeSlotsPastHeader();
          if (!FCachedUpdates) DropDamagedFreeChain();
          const int32_t number = data.GetNextFreeRecordNumber();
          if (!FExclusive && !FMarkedReadOnly) {
            locked = FTableManager->CheckForRecordLock(number) ? 0 : number;
            LockRecord(number, true);
          }
          uint8_t* scratch = FScratchRecord.data();
          std::memcpy(scratch, RecordBuffer, FRecordSize);
          scratch[0] = KSDB_RECORD_USED;
          if (!CopyRecordNo) PutRecordNo(scratch, 0);
          if (!SkipAutoInc && FHasAutoIncFields) SetAutoIncFields(scratch, false);
          if (FHasValidityChecks) CheckRecordValidity(scratch);
          SetRecordID(scratch, false);
          if (SetRecordHash) PutRecordHash(scratch, CalcRecordHash(scratch));
          if (!SkipKeyChecks) FIndexNavigator->CheckUniqueKeys(scratch, nullptr);

          TSlotHold slot(*this, AllocateRecord());
          const bool blobs = FTableManager->HasBlobs();
          if (blobs) CopyBlobBlocks(slot->Buffer(), scratch, true);
          if (FCachedUpdates) scratch[0] = 3;
          slot->CopyBuffer(scratch);
          data.IncRecordCount();
          if (FHasAutoIncFields) SetAutoIncFields(scratch, true);
          SetRecordID(scratch, true);
          FIndexNavigator->InsertRecordKeys(scratch, number);
          TextIndexAddRecord(scratch, number);
          bool blobWritten = false;
          if (blobs) {
            UpdateBlobBlocks(scratch, true, true);
            UpdateBlobSignatures(scratch, true);
            blobWritten = WriteAllBlobs(scratch, true);
            UpdateBlobBlocks(scratch, false, true);
            slot->CopyBuffer(scratch);
          }
          std::memcpy(FCurrentRecord.data(), scratch, FRecordSize);
          PutRecordNo(FCurrentRecord.data(), number);
          FCurRecordNumber = number;
          PutRecordNo(RecordBuffer, number);
          slot.Release();
          flushing = true;
          FlushBuffers(false, false, true, true, blobWritten);
          undo.Keep();
          if (blobs) FreeAllBlobs(false, true);
          FireTrigger(ttAfterInsert, number, FCurrentRecord.data(), FLastRecord.data());
        } catch (...) {
          DiscardFailedPost(writeLocked, flushing);
          FCurRecordNumber = savedRecordNumber;
          std::copy(savedCurrent.begin(), savedCurrent.end(), FCurrentRecord.begin());
          try {
            finish();
          } catch (...) {
            // The first failure is the one the caller sees.
          }
          throw;
        }
        finish();
        ClearRecord(FLastRecord.data());
      });
}

// ---------------------------------------------------------------------------
// Modify

void TKSDBCursor::ModifyRecord(uint8_t* RecordBuffer, bool UnlockIt, bool RefreshFilter, bool SkipKeyChecks) {
  ResolvePendingBegin();
  if (IsRemote()) {
    RemoteModifyRecord(RecordBuffer, UnlockIt, RefreshFilter);
    return;
  }
  CheckNotReadOnly();
  const bool pessimistic = SessionManager()->LockProtocol() == lpPessimistic;
  WithErrorHook(
      etUpdateFailed, RecordBuffer, [this] { return GetRecordNo(FLastRecord.data()); },
      [&] {
        int32_t number = CurrentPhysicalNumber();
        FireTrigger(ttBeforeUpdate, number, RecordBuffer, FLastRecord.data());
        bool writeLocked = false;
        bool flushing = false;
        int32_t optimisticLock = 0;
        const int32_t savedIndex = IndexPos();
        auto finish = [&] {
          RunEveryStep({[&] {
                          SelectIndex(savedIndex);
                          if (RefreshFilter) {
                            RefreshRangeAndFilterUpdate(true, FCurrentRecord.data(), FLastRecord.data());
                            RepositionCurrentRecord();
                          }
                        },
                        [&] { UnlockTakenRecord(optimisticLock); },
                        [&] {
                          if (writeLocked) WriteUnlockTable();
                        },
                        [&] {
                          if (!FSuppressTriggers && FTableManager->HasBlobs()) ReleaseRecordBlobs(FLastRecord.data());
                        }});
        };
        try {
          writeLocked = LockForPost();
          TPostUndo undo(*FTableManager, !FCachedUpdates);
          number = CurrentPhysicalNumber();
          if (number == 0 || IsBOF() || IsEOF()) RaiseError(KSDB_NOCURRREC);
          ReadRecord(number, FCurrentRecord.data());
          if (!pessimistic && !FExclusive) {
            if (FCurrentRecord[0] == KSDB_RECORD_FREE ||
                GetRecordHash(FLastRecord.data()) != GetRecordHash(FCurrentRecord.data())) {
              RaiseError(KSDB_KEYORRECDELETED);
            }
            optimisticLock = FTableManager->CheckForRecordLock(number) ? 0 : number;
            LockRecord(number);
          } else if (FCurrentRecord[0] == KSDB_RECORD_FREE) {
            RaiseError(KSDB_KEYORRECDELETED);
          }
          uint8_t* scratch = FScratchRecord.data();
          std::memcpy(scratch, RecordBuffer, FRecordSize);
          scratch[0] = KSDB_RECORD_USED;
          if (FHasValidityChecks) CheckRecordValidity(scratch);
          if (!FSuppressRecordIDs) PutRecordID(scratch, GetRecordID(FCurrentRecord.data()));
          if (!FCachedUpdates) PutRecordHash(scratch, CalcRecordHash(scratch));
          if (!SkipKeyChecks) FIndexNavigator->CheckUniqueKeys(scratch, FCurrentRecord.data());

          TKSDBRecord* record = FetchRecord(number, KSDB_DIRECTION_NONE);
          TSlotHold slot(*this, record);
          if (FCachedUpdates) scratch[0] = 3;
          slot->CopyBuffer(scratch);
          SetRecordID(scratch, true);
          bool indexChanged = FIndexNavigator->ModifyRecordKeys(FCurrentRecord.data(), scratch, number);
          if (TextIndexModifyRecord(FCurrentRecord.data(), scratch, number)) indexChanged = true;
          bool blobWritten = false;
          std::vector<int32_t> oldChains;
          if (FTableManager->HasBlobs()) {
            UpdateBlobSignatures(scratch, true);
            blobWritten = WriteAllBlobs(scratch, true, &oldChains);
            UpdateBlobBlocks(scratch, false, true);
            slot->CopyBuffer(scratch);
          }
          std::memcpy(FCurrentRecord.data(), scratch, FRecordSize);
          PutRecordNo(FCurrentRecord.data(), number);
          slot.Release();
          for (int32_t chain : oldChains) FTableManager->QueueBlobChainRelease(chain);
          flushing = true;
          FlushBuffers(false, false, true, indexChanged, blobWritten);
          undo.Keep();
          if (FTableManager->HasBlobs()) FreeAllBlobs(false, true);
          FireTrigger(ttAfterUpdate, number, FCurrentRecord.data(), FLastRecord.data());
          if (UnlockIt && pessimistic && FTableManager->CheckForRecordLock(number)) UnlockRecord(number);
        } catch (...) {
          DiscardFailedPost(writeLocked, flushing);
          try {
            finish();
          } catch (...) {
            // The first failure is the one the caller sees.
          }
          throw;
        }
        finish();
        ClearRecord(FLastRecord.data());
      });
}

// ---------------------------------------------------------------------------
// Delete

void TKSDBCursor::DeleteRecord(uint8_t* RecordBuffer, bool RefreshFilter) {
  ResolvePendingBegin();
  if (IsRemote()) {
    RemoteDeleteRecord(RecordBuffer, RefreshFilter);
    return;
  }
  CheckNotReadOnly();
  TKSDBDataFile& data = FTableManager->DataFile();
  WithErrorHook(
      etDeleteFailed, RecordBuffer, [this] { return GetRecordNo(FLastRecord.data()); },
      [&] {
        std::memcpy(FLastRecord.data(), FCurrentRecord.data(), FRecordSize);
        int32_t number = CurrentPhysicalNumber();
        FireTrigger(ttBeforeDelete, number, FCurrentRecord.data(), FLastRecord.data());
        bool writeLocked = false;
        bool flushing = false;
        int32_t locked = 0;
        const int32_t savedIndex = IndexPos();
        auto finish = [&] {
          RunEveryStep({[&] {
                          SelectIndex(savedIndex);
                          if (RefreshFilter) {
                            RefreshRangeAndFilterDelete(true, FCurrentRecord.data());
                            RepositionCurrentRecord();
                          }
                        },
                        [&] { UnlockTakenRecord(locked); },
                        [&] {
                          if (writeLocked) WriteUnlockTable();
                        },
                        [&] {
                          if (!FSuppressTriggers && FTableManager->HasBlobs()) ReleaseRecordBlobs(FLastRecord.data());
                        }});
        };
        try {
          writeLocked = LockForPost();
          TPostUndo undo(*FTableManager, !FCachedUpdates);
          number = CurrentPhysicalNumber();
          if (!FExclusive && !FMarkedReadOnly) {
            locked = FTableManager->CheckForRecordLock(number) ? 0 : number;
            LockRecord(number);
            ReadRecord(number, FCurrentRecord.data());
            if (FCurrentRecord[0] == KSDB_RECORD_FREE ||
                (RecordBuffer != nullptr && GetRecordHash(RecordBuffer) != GetRecordHash(FCurrentRecord.data()))) {
              RaiseError(KSDB_KEYORRECDELETED);
            }
          }
          if (number == 0 || (IsBOF() && IsEOF())) {
            if (RecordBuffer != nullptr) ClearRecord(RecordBuffer);
            RaiseError(KSDB_NOCURRREC);
          }
          TKSDBRecord* record = FetchRecord(number, KSDB_DIRECTION_NONE);
          TSlotHold slot(*this, record);
          if (slot->Status() == KSDB_RECORD_FREE) RaiseError(KSDB_KEYORRECDELETED);
          std::vector<uint8_t> stored(slot->Buffer(), slot->Buffer() + FRecordSize);
          FIndexNavigator->DeleteRecordKeys(stored.data());
          data.DecRecordCount();
          bool blobWritten = false;
          std::vector<int32_t> oldChains;
          if (FTableManager->HasBlobs()) {
            DeleteAllBlobs(stored.data());
            TextIndexDeleteRecord(stored.data(), number);
            UpdateBlobSignatures(stored.data(), true);
            blobWritten = WriteAllBlobs(stored.data(), true, &oldChains);
            UpdateBlobBlocks(stored.data(), false, true);
            // The freed slot names no chain: its record's chains go to the
            // free blocks once the freed slot is in the file.
            slot->CopyBuffer(stored.data());
          } else {
            TextIndexDeleteRecord(stored.data(), number);
          }
          FreeRecord(slot.Get());
          std::memcpy(FCurrentRecord.data(), slot->Buffer(), FRecordSize);
          slot.Release();
          for (int32_t chain : oldChains) FTableManager->QueueBlobChainRelease(chain);
          flushing = true;
          FlushBuffers(false, false, true, true, blobWritten);
          undo.Keep();
          if (FTableManager->HasBlobs()) FreeAllBlobs(false, true);
          ClearRecord(FScratchRecord.data());
          PutRecordNo(FScratchRecord.data(), number);
          FireTrigger(ttAfterDelete, number, FScratchRecord.data(), FLastRecord.data());
        } catch (...) {
          DiscardFailedPost(writeLocked, flushing);
          try {
            finish();
          } catch (...) {
            // The first failure is the one the caller sees.
          }
          throw;
        }
        finish();
        ClearRecord(FLastRecord.data());
      });
}

// ---------------------------------------------------------------------------
// Locks

bool TKSDBCursor::LockRecord(int32_t RecordToLock, bool Appended) {
  if (FExclusive || FMarkedReadOnly) return true;
  if (IsRemote()) {
    // The server took the lock while serving the read; the table manager
    // only records it.
    FTableManager->LockRecord(RecordToLock == 0 ? FCurRecordNumber : RecordToLock);
    return true;
  }
  const int32_t number = RecordToLock == 0 ? CurrentPhysicalNumber() : RecordToLock;
  const bool changed = FTableManager->LockRecord(number, Appended);
  FireLockTrigger(ltRecordLock, number);
  if (changed || PerformChangeDetection()) RefreshAfterChange();
  return true;
}

// The header's chain of free slots is written after the records: a write
// cut short can leave it starting at a slot that holds a record again, and
// an append there would overwrite that record.  Such a chain is given up
// (its slots stay free until a repair chains them again).
void TKSDBCursor::DropDamagedFreeChain() {
  TKSDBDataFile& data = FTableManager->DataFile();
  const int32_t head = data.GetNextFreeRecordNumber();
  if (head == data.IOBlocksUsed() + 1) return;
  TKSDBRecord* record = FetchRecord(head, KSDB_DIRECTION_NONE);
  const bool live = record->Status() != KSDB_RECORD_FREE;
  PutRecord(record);
  if (live) data.SetNextFreeRecordNumber(0);
}

// A process killed between an append's new record slots and the data header
// (or a full disk that refused the rest of a commit) leaves the file longer
// than the header says, and the index entries of the records in those
// slots may be written.  Handing such a slot out again would put a new
// record where those entries point: a walk of the index would meet the new
// record twice, a search for the cut one would find the new one.  Those
// slots are taken and freed instead, off the chain of free slots (they stay
// unused until a repair chains them again): the commit that wrote them did
// not take effect.
void TKSDBCursor::FreeSlotsPastHeader() {
  TKSDBDataFile& data = FTableManager->DataFile();
  const int64_t length = data.GetIOBlockSize();
  if (length <= 0) return;
  const int64_t slots = (data.DiskSize() - data.GetHeaderSize()) / length;
  while (data.IOBlocksUsed() < slots) {
    data.AddIOBlock();
    TKSDBRecord* record = FetchRecord(data.IOBlocksUsed(), KSDB_DIRECTION_NONE);
    record->SetStatus(KSDB_RECORD_FREE);
    record->SetNextFreeNumber(0);
    PutRecord(record);
  }
}

// A post gives back the record lock it took itself; the lock may be missing
// when taking it failed half-way (the refresh after a change, a trigger).
void TKSDBCursor::UnlockTakenRecord(int32_t RecordNumber) {
  if (RecordNumber != 0 && FTableManager->CheckForRecordLock(RecordNumber)) UnlockRecord(RecordNumber);
}

void TKSDBCursor::UnlockRecord(int32_t RecordToUnlock, bool NoRemoteCall) {
  if (FExclusive || FMarkedReadOnly) return;
  if (IsRemote()) {
    const int32_t number = RecordToUnlock == 0 ? FCurRecordNumber : RecordToUnlock;
    if (!NoRemoteCall) RemoteUnlockRecord(number);
    FTableManager->UnlockRecord(number);
    return;
  }
  const int32_t number = RecordToUnlock == 0 ? CurrentPhysicalNumber() : RecordToUnlock;
  FTableManager->UnlockRecord(number);
  FireLockTrigger(ltRecordUnlock, number);
}

bool TKSDBCursor::RecordIsLocked() const {
  if (FTableManager == nullptr) return false;
  return FTableManager->RecordIsLocked(CurrentPhysicalNumber());
}

bool TKSDBCursor::LockTable() {
  if (FExclusive || FMarkedReadOnly) return true;
  if (IsRemote()) {
    RemoteLockTable();
    FTableManager->LockTable();
    return true;
  }
  if (FTableManager->LockTable() || PerformChangeDetection()) RefreshAfterChange();
  return true;
}

void TKSDBCursor::UnlockTable() {
  if (FExclusive || FMarkedReadOnly) return;
  if (IsRemote()) {
    RemoteRequest(REQUEST_UNLOCKTABLE, nullptr, nullptr);
    FTableManager->UnlockTable();
    return;
  }
  FTableManager->UnlockTable();
}

bool TKSDBCursor::TableIsLocked() const { return FTableManager != nullptr && FTableManager->TableIsLocked(); }

bool TKSDBCursor::LockSemaphore(int32_t SemaphoreToLock) {
  if (IsRemote()) return RemoteSemaphore(REQUEST_LOCKSEMAPHORE, SemaphoreToLock);
  return FTableManager->LockSemaphore(SemaphoreToLock);
}

bool TKSDBCursor::UnlockSemaphore(int32_t SemaphoreToUnlock) {
  if (IsRemote()) return RemoteSemaphore(REQUEST_UNLOCKSEMAPHORE, SemaphoreToUnlock);
  return FTableManager->UnlockSemaphore(SemaphoreToUnlock);
}

// ---------------------------------------------------------------------------
// Buffers

void TKSDBCursor::DiscardFailedPost(bool WriteLocked, bool Flushing) {
  // The BLOB values a failed post wrote stand on blocks of a commit that did
  // not take effect: the values the client holds open are written anew when
  // it posts them again; the engine's own copies go.
  try {
    if (FTableManager->HasBlobs()) {
      if (!InTransaction()) Blobs().UndoWrittenBlobs();
      FreeAllBlobs(false, true);
    }
  } catch (...) {
  }
  // A shared table's cache holds nothing unwritten between posts; a failed
  // flush keeps its blocks queued for the next one (they are whole).
  if (!WriteLocked || Flushing || InTransaction() || FExclusive || FCachedUpdates) return;
  try {
    FTableManager->DropUncommitted();
  } catch (...) {
    // The failure of the post is the one the caller sees.
  }
}

// Inside a transaction the table is already write-locked: a post only
// catches up with other users' changes.  Outside one it takes the table's
// write lock; true when it took one that the caller must give back.
bool TKSDBCursor::LockForPost() {
  ReadUnreadHeaders();
  if (InTransaction()) {
    if (PerformChangeDetection()) RefreshAfterChange();
    return false;
  }
  WriteLockTable();
  return !FExclusive && !FMarkedReadOnly;
}

void TKSDBCursor::FlushBuffers(bool ForceFlush, bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                               bool ForceBlobHeader) {
  if (IsRemote()) {
    RemoteFlushBuffers(ForceFlush, AdjustBuffers, ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
    return;
  }
  if (ForceFlush || !FExclusive) {
    FTableManager->FlushBuffers(AdjustBuffers, ForceDataHeader, ForceIndexHeader, ForceBlobHeader, false);
  } else {
    FTableManager->UpdateHeaderStamps(ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
  }
  SynchLastUpdateStamps();
}

void TKSDBCursor::FlushOSBuffers() {
  if (IsRemote()) {
    RemoteRequest(REQUEST_FLUSHOSBUFFERS, nullptr, nullptr);
    return;
  }
  FTableManager->FlushOSBuffers();
}

void TKSDBCursor::FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes) {
  if (IsRemote()) RaiseRemote();
  FTableManager->FreeBuffers(AdjustBuffers, ReadHeaders, ReadIndexes);
}

}  // namespace ksdb
