// Table read and write locks, and the record, table and semaphore locks a
// table manager takes in its table's data file.
//
// The bytes are locked through the data file's one handle per process, so
// two table managers of one table in one process (two sessions) exclude each
// other just as two processes do.  Inside a transaction a released record or
// table lock keeps its byte until the transaction ends.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdben/table_manager.h"

namespace ksdb {

namespace {

void SleepMs(uint16_t Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

void RaiseBitCountTo(TKSDBSparseBitmap& Bitmap, int32_t Value) {
  if (Bitmap.BitCount() < Value) Bitmap.SetBitCount(Value);
}

}  // namespace

// --- Table read and write locks -------------------------------------------------------

bool TKSDBTableManager::ReadLockTable() {
  if (FTableManagerLocks == nullptr || FTableLock) return false;
  if (!FTableManagerLocks->ReadLock()) return false;
  try {
    return PerformChangeDetection();
  } catch (...) {
    FTableManagerLocks->ReadUnlock();
    throw;
  }
}

void TKSDBTableManager::ReadUnlockTable() {
  FDetectionLockOwner = nullptr;
  if (FTableManagerLocks == nullptr || FTableLock) return;
  FTableManagerLocks->ReadUnlock();
}

bool TKSDBTableManager::WriteLockTable() {
  if (FTableManagerLocks == nullptr || FTableLock) return false;
  // A reader's byte of our own would keep our writer out: an operation that
  // goes on to write gives its detection lock back first, and the write
  // lock detects whatever changed meanwhile.
  if (FDetectionLockOwner != nullptr) ReadUnlockTable();
  const bool outside = !FInTransaction;
  const bool hadTrans = FTableManagerLocks->Has(lsTransLocked);
  FTableManagerLocks->WriteLock(outside);
  if (outside && !hadTrans && FTableManagerLocks->Has(lsTransLocked)) {
    try {
      return PerformChangeDetection();
    } catch (...) {
      FTableManagerLocks->WriteUnlock(true);
      throw;
    }
  }
  return false;
}

void TKSDBTableManager::WriteUnlockTable() {
  if (FTableManagerLocks == nullptr || FTableLock) return;
  FTableManagerLocks->WriteUnlock(!FInTransaction);
}

// --- Record locks ---------------------------------------------------------------------

bool TKSDBTableManager::HeldInProcessOnly(int32_t RecordNum) const {
  return RecordNum <= FUnheldRecordLocks->BitCount() && FUnheldRecordLocks->BitSet(RecordNum);
}

bool TKSDBTableManager::CheckForRecordLock(int32_t RecordNum) const {
  return RecordNum > 0 && RecordNum <= FRecordLocks->BitCount() && FRecordLocks->BitSet(RecordNum);
}

bool TKSDBTableManager::CheckForTransactionRecordLock(int32_t RecordNum) const {
  return RecordNum > 0 && RecordNum <= FTransactionRecordLocks->BitCount() &&
         FTransactionRecordLocks->BitSet(RecordNum);
}

bool TKSDBTableManager::LockRecord(int32_t RecordToLock, bool Appended) {
  if (FTableLock || FTransactionTableLock) return false;
  if (RecordToLock <= 0 || CheckForRecordLock(RecordToLock)) RaiseTableError(KSDB_RECLOCKFAILED);
  bool result = false;
  if (!CheckForTransactionRecordLock(RecordToLock) && !IsRemote()) {
    TKSDBSessionManager* session = SessionManager();
    // The read lock only detects changes: one this call takes is released
    // again, or the holder's next write lock on the table would wait for
    // its own reader.
    const bool detect = !session->StrictChangeDetection() && FTableManagerLocks != nullptr &&
                        FTableManagerLocks->LockStates() == 0;
    if (detect) result = ReadLockTable();
    if (Appended && FInTransaction) {
      RaiseBitCountTo(*FUnheldRecordLocks, RecordToLock);
      FUnheldRecordLocks->SetBit(RecordToLock);
    } else if (!FRecordsUnderTableRange) {
      int32_t failures = 0;
      while (!FDataFile->LockRecord(RecordToLock)) {
        // The reader's byte goes while this one waits, so the holder of the
        // record can write in the meantime.
        if (detect) ReadUnlockTable();
        if (++failures > session->LockRetries()) RaiseTableError(KSDB_RECLOCKFAILED);
        SleepMs(session->LockWait());
        const bool changed = detect && ReadLockTable();
        if (!result) result = changed;
      }
      ++FRecordBytes;
    }
    if (detect) ReadUnlockTable();
  }
  RaiseBitCountTo(*FRecordLocks, RecordToLock);
  FRecordLocks->SetBit(RecordToLock);
  RaiseBitCountTo(*FTransactionRecordLocks, RecordToLock);
  FTransactionRecordLocks->ClearBit(RecordToLock);
  TryTableRangeOverRecords();
  return result;
}

void TKSDBTableManager::UnlockRecord(int32_t RecordToUnlock) {
  if (FTableLock || FTransactionTableLock) return;
  if (RecordToUnlock <= 0 ||
      (!CheckForRecordLock(RecordToUnlock) && !CheckForTransactionRecordLock(RecordToUnlock)))
    RaiseTableError(KSDB_UNLOCKFAILED);
  if (FInTransaction) {
    RaiseBitCountTo(*FTransactionRecordLocks, RecordToUnlock);
    FTransactionRecordLocks->SetBit(RecordToUnlock);
  } else {
    if (!IsRemote() && !FRecordsUnderTableRange && !HeldInProcessOnly(RecordToUnlock)) {
      if (!FDataFile->UnlockRecord(RecordToUnlock)) RaiseTableError(KSDB_UNLOCKFAILED);
      --FRecordBytes;
    }
    FUnheldRecordLocks->ClearBit(RecordToUnlock);
    FTransactionRecordLocks->ClearBit(RecordToUnlock);
  }
  FRecordLocks->ClearBit(RecordToUnlock);
  ReleaseTableRangeWhenNoRecords();
}

void TKSDBTableManager::UnlockAll(bool TransactionLocks) {
  TKSDBSparseBitmap& set = TransactionLocks ? *FTransactionRecordLocks : *FRecordLocks;
  int32_t record = 0;
  if (FInTransaction || FTableLock || FTransactionTableLock || IsRemote()) {
    while (set.NextBitSet(record)) UnlockRecord(record);
  } else if (FRecordsUnderTableRange) {
    // The range holds them all: one system call when the last goes.
    while (set.NextBitSet(record)) {
      FTransactionRecordLocks->ClearBit(record);
      FRecordLocks->ClearBit(record);
      FUnheldRecordLocks->ClearBit(record);
    }
    ReleaseTableRangeWhenNoRecords();
  } else {
    // A transaction that appended or changed neighbouring records holds their
    // locks side by side: each run of them goes in one system call.
    while (set.NextBitSet(record)) {
      if (HeldInProcessOnly(record)) {
        FUnheldRecordLocks->ClearBit(record);
        FTransactionRecordLocks->ClearBit(record);
        FRecordLocks->ClearBit(record);
        continue;
      }
      const int32_t first = record;
      int32_t last = first;
      int32_t next = first;
      while (set.NextBitSet(next) && next == last + 1 && !HeldInProcessOnly(next)) last = next;
      if (!FDataFile->UnlockRecords(first, last)) RaiseTableError(KSDB_UNLOCKFAILED);
      for (int32_t n = first; n <= last; ++n) {
        FTransactionRecordLocks->ClearBit(n);
        FRecordLocks->ClearBit(n);
      }
      FRecordBytes -= last - first + 1;
      record = last;
    }
  }
  if (TransactionLocks ? FTransactionTableLock : FTableLock) UnlockTable();
}

// Another process meets the range as it would have met each record's byte:
// its record lock fails with 10258 after its retries, its table lock with
// 10241.  It also cannot lock the records this transaction left alone until
// the range goes.  A try that fails (another process or another session of
// this one holds a record lock on the table) is made again only when the
// count has doubled, so the tries cost O(n) in all.
void TKSDBTableManager::TryTableRangeOverRecords() {
  constexpr int32_t kRecordBytesBeforeTableRange = 256;
  if (FRecordsUnderTableRange || !FInTransaction || IsRemote()) return;
  if (FRecordBytes < kRecordBytesBeforeTableRange) {
    FNextTableRangeTry = 0;
    return;
  }
  if (FRecordBytes < FNextTableRangeTry) return;
  if (!FDataFile->LockTableOverRecords(FRecordBytes)) {
    FNextTableRangeTry = FRecordBytes * 2;
    return;
  }
  FRecordsUnderTableRange = true;
  FRecordBytes = 0;
}

void TKSDBTableManager::ReleaseTableRangeWhenNoRecords() {
  if (!FRecordsUnderTableRange || FInTransaction) return;
  int32_t any = 0;
  if (FRecordLocks->NextBitSet(any)) return;
  any = 0;
  if (FTransactionRecordLocks->NextBitSet(any)) return;
  if (!FDataFile->UnlockTable()) RaiseTableError(KSDB_UNLOCKFAILED);
  FRecordsUnderTableRange = false;
  FNextTableRangeTry = 0;
}

// --- Table lock -------------------------------------------------------------------------

bool TKSDBTableManager::LockTable() {
  if (FTableLock || FRecordLocks->TotalBitsSet() > 0 || FTransactionRecordLocks->TotalBitsSet() > 0)
    RaiseTableError(KSDB_LOCKED);
  bool result = false;
  if (!FTransactionTableLock && !IsRemote()) {
    TKSDBSessionManager* session = SessionManager();
    int32_t failures = 0;
    while (!FDataFile->LockTable()) {
      if (++failures > session->LockRetries()) RaiseTableError(KSDB_LOCKED);
      SleepMs(session->LockWait());
    }
    if (FTableManagerLocks != nullptr && FTableManagerLocks->LockStates() == 0) {
      try {
        result = PerformChangeDetection();
      } catch (...) {
        FDataFile->UnlockTable();
        throw;
      }
    }
  }
  FTableLock = true;
  return result;
}

void TKSDBTableManager::UnlockTable() {
  if (!FTableLock && !FTransactionTableLock) RaiseTableError(KSDB_UNLOCKFAILED);
  if (FInTransaction) {
    FTransactionTableLock = true;
  } else {
    if (!IsRemote() && !FDataFile->UnlockTable()) RaiseTableError(KSDB_UNLOCKFAILED);
    FTransactionTableLock = false;
  }
  FTableLock = false;
}

// --- Semaphores -------------------------------------------------------------------------

bool TKSDBTableManager::LockSemaphore(int32_t SemaphoreToLock) {
  if (SemaphoreToLock < 1 || SemaphoreToLock > FSemaphoreLocks->BitCount()) return false;
  TKSDBSessionManager* session = SessionManager();
  int32_t failures = 0;
  while (!FDataFile->LockSemaphore(SemaphoreToLock)) {
    if (++failures > session->LockRetries()) return false;
    SleepMs(session->LockWait());
  }
  FSemaphoreLocks->SetBit(SemaphoreToLock);
  return true;
}

bool TKSDBTableManager::UnlockSemaphore(int32_t SemaphoreToUnlock) {
  if (SemaphoreToUnlock < 1 || SemaphoreToUnlock > FSemaphoreLocks->BitCount()) return false;
  if (!FSemaphoreLocks->BitSet(SemaphoreToUnlock)) return false;
  if (!FDataFile->UnlockSemaphore(SemaphoreToUnlock)) return false;
  FSemaphoreLocks->ClearBit(SemaphoreToUnlock);
  return true;
}

void TKSDBTableManager::UnlockAllSemaphores() {
  int32_t semaphore = 0;
  while (FSemaphoreLocks->NextBitSet(semaphore)) {
    FDataFile->UnlockSemaphore(semaphore);
    FSemaphoreLocks->ClearBit(semaphore);
  }
}

}  // namespace ksdb
