// The lock file of a database folder and the lock managers over it.
//
// Every local database (a folder, or the in-memory database) has one lock
// file, "ksdb.lck" by default.  It does two jobs for all processes that open
// the folder:
//
// - It numbers the tables.  Each table any process has opened shared has an
//   entry; the entry's 1-based position is the table's TableID, the same in
//   every process.  The list only grows, to at most 4096 entries.
// - Its byte ranges, far beyond the end of the file, carry the locks between
//   processes: the lock of the lock file itself, each table's read, write and
//   transaction lock, and the whole-database transaction locks.
//
// File layout (little-endian): UpdateCount (u32), Size (u32, 4 plus the bytes
// of all entries), then the entries, each a length byte and the name.
//
// A rewrite puts the entries and Size down first and the UpdateCount last, so
// a reader that sees a new count also sees every entry that count promises.
//
// TKSDBDatabaseLockManager belongs to one database manager and owns the lock
// file and the entries.  TKSDBTableLockManager is one entry; the table
// manager of a shared table keeps a pointer to it.  A boolean lock result of
// true means "this call took a lock that was not held before", which is when
// the caller runs change detection.
//
// Invariants: entry i (0-based) has TableID i + 1; entries are never removed,
// changed or reordered; a failed lock leaves nothing half-held.  A read-only
// lock manager (no usable lock file) takes no lock and every lock succeeds.
//
// Threads: one database manager is driven by one thread at a time; the list
// image is read and written under the lock file's in-process section, and
// rewritten only under the exclusive lock-file lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdblb/base.h"

namespace ksdb {

class TKSDBDatabaseLockManager;

// What the lock manager needs of its database.
class TKSDBLockFileOwner {
 public:
  virtual ~TKSDBLockFileOwner() = default;
  // The name every error of the lock file names the database by.
  virtual std::string GetProperDatabaseName() const = 0;
  // The folder with a trailing delimiter (may be empty for "Memory").
  virtual std::string GetLockDirectory() const = 0;
  virtual bool GetInMemory() const = 0;
  // The tables of the folder, in listing order (bare names).
  virtual void ListTableNames(std::vector<std::string>& TableNameList) = 0;
};

// The locks one table entry holds in this process, one bit each.
enum TKSDBLockStateFlag : uint8_t {
  lsReadLocked = 1u << 0,
  lsWriteLocked = 1u << 1,
  lsTransLocked = 1u << 2,
};
using TKSDBLockState = uint8_t;

// The largest number of entries the lock file holds.
inline constexpr int32_t KSDB_MAX_LOCK_TABLES = 4096;
// UpdateCount wraps after this value to 1, never to 0.
inline constexpr uint32_t KSDB_MAX_LOCK_UPDATE_COUNT = 2147483647u;
// The fixed time-out of the two lock-file locks, in seconds.
inline constexpr uint16_t KSDB_LOCK_FILE_TIMEOUT = 90;

// The successor of an UpdateCount.
inline uint32_t KSDBNextLockUpdateCount(uint32_t Value) {
  return Value >= KSDB_MAX_LOCK_UPDATE_COUNT ? 1u : Value + 1u;
}

class TKSDBTableLockManager : public TKSDBBaseObject {
 public:
  explicit TKSDBTableLockManager(TKSDBDatabaseLockManager* Owner);

  // The entry at Buffer of the list image; returns the bytes it takes.
  int32_t Read(const uint8_t* Buffer, int32_t Available);
  // Length byte and name (at most 255 bytes of it); returns the bytes put.
  int32_t Write(uint8_t* Buffer) const;
  int32_t StoredSize() const;

  bool ReadLock();
  void ReadUnlock();
  bool WriteLock(bool TransLock);
  // The write lock alone, waiting at most Milliseconds: false, holding
  // nothing more, when it stays taken.
  bool TryWriteLock(uint32_t Milliseconds);
  void WriteUnlock(bool TransUnlock);
  bool TransLock();
  void TransUnlock();

  std::string GetProperDatabaseName() const;

  TKSDBDatabaseLockManager* LockManager() const { return FLockManager; }
  int32_t TableID() const { return FTableID; }
  void SetTableID(int32_t Value) { FTableID = Value; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value) { FTableName = Value; }
  TKSDBLockState LockStates() const { return FLockStates; }
  bool Has(TKSDBLockStateFlag Flag) const { return (FLockStates & Flag) != 0; }
  void SetState(TKSDBLockStateFlag Flag, bool On) {
    FLockStates = On ? static_cast<TKSDBLockState>(FLockStates | Flag)
                     : static_cast<TKSDBLockState>(FLockStates & ~Flag);
  }
  uint16_t ReadLockSlot() const { return FReadLockSlot; }

 private:
  int64_t SlotBase() const;
  int64_t TransByte() const;

  TKSDBDatabaseLockManager* FLockManager;
  int32_t FTableID = 0;
  std::string FTableName;
  TKSDBLockState FLockStates = 0;
  uint16_t FReadLockSlot = 0;
};

class TKSDBDatabaseLockManager : public TKSDBBaseObject {
 public:
  // Opens nothing.
  explicit TKSDBDatabaseLockManager(TKSDBLockFileOwner* Owner);
  ~TKSDBDatabaseLockManager() override;

  // Finds, creates or opens the lock file and loads the list.  A folder
  // whose lock file cannot be had leaves the manager read-only.  A lock
  // file whose list does not decode is written anew from the folder's
  // tables when no other process holds it open; when one does, raises 8961
  // naming the lock file.
  void Open();

  // The entry of the name, appended to the file when it is new.  Raises 9480
  // when 4096 entries exist.
  TKSDBTableLockManager* AddTable(const std::string& TableName);
  // 0-based position of the entry (names compared without regard to case),
  // or -1.
  int32_t FindTable(const std::string& TableName) const;
  void CheckTableLimit() const;

  void TransLockDatabase();
  void TransUnlockDatabase();
  void TransWriteLockDatabase();
  void TransWriteUnlockDatabase();
  // The end of a commit: TransWriteUnlockDatabase, then TransUnlockDatabase.
  void TransWriteUnlockAndUnlockDatabase();

  std::string GetProperDatabaseName() const { return FOwner->GetProperDatabaseName(); }
  bool ReadOnly() const { return FReadOnly; }
  // Why the lock file keeps this process from the folder's tables, in
  // words that name the file and the permission ("" when nothing does):
  // it may not be read at all (LockFileUnreadable: no table may be opened,
  // as nothing would keep the others' writes from a reader), or it may not
  // be written while the folder may (the database is read-only).
  const std::string& LockFileProblem() const { return FLockFileProblem; }
  bool LockFileUnreadable() const { return FLockFileUnreadable; }
  uint32_t UpdateCount() const { return FUpdateCount; }
  int32_t TableCount() const { return static_cast<int32_t>(FTableLockManagers.size()); }
  TKSDBTableLockManager* Table(int32_t Index) const { return FTableLockManagers[Index].get(); }
  TKSDBEngineFile& LockFile() { return *FLockFile; }

  // The list image, for the lock file's readers and writers.
  void ReadTableList();
  // Flush false leaves the flush to the close: every opener reads the list
  // under the lock file's lock, which is what makes the entry seen (one
  // page cache on a machine; a network client revalidates at the lock and
  // writes back at the unlock).  A list cut by a power loss is mended: a
  // table without its entry appends it again, a torn file is rebuilt.
  void WriteTableList(bool Flush = true);
  void BuildTableList();

  void LockFileReadLock();
  void LockFileReadUnlock();
  void LockFileWriteLock();
  void LockFileWriteUnlock();

  // Lock primitives; true on success, and always true when read-only.
  // Timeout is in seconds; 0 makes no attempt and fails.
  bool LockRandomByte(uint16_t& Slot, uint16_t Timeout, int64_t Base);
  bool UnlockByte(uint16_t Slot, int64_t Base);
  bool LockRange(uint16_t Timeout, int64_t Length, int64_t Offset);
  // The same within Timeout seconds of the tick Start: the waits of one
  // lock taken in steps share one time-out.
  bool LockRange(uint16_t Timeout, int64_t Length, int64_t Offset, uint32_t Start);
  bool UnlockRange(int64_t Length, int64_t Offset);
  // Two held ranges, the first below the second, released with one call;
  // false, with both still held, when that cannot be done (then each goes
  // with UnlockRange).
  bool UnlockRangesTogether(int64_t Length1, int64_t Offset1, int64_t Length2, int64_t Offset2);

 private:
  [[noreturn]] void RaiseDatabaseError(uint16_t Code) const;
  // One non-blocking attempt.
  bool TryLock(int64_t Offset, int64_t Length);
  // Appends the entries of Image that are beyond the list.
  void DecodeEntries(const uint8_t* Image, int32_t Size);
  // Opens the existing lock file shared and reads its list, retrying within
  // Bound milliseconds; true when it opened but its list did not decode.
  bool OpenShared(uint32_t Bound);
  void RebuildDamagedLockFile();

  // The entries are only ever added at the end, or dropped at the end when
  // the file did not take one, or all cleared.
  void AddEntry(std::unique_ptr<TKSDBTableLockManager> Entry);
  void DropLastEntry();
  void ClearEntries();
  bool NameBefore(int32_t Position, std::string_view Name, int32_t NamePosition) const;

  TKSDBLockFileOwner* FOwner;
  std::unique_ptr<TKSDBEngineFile> FLockFile;
  std::vector<uint8_t> FLockFileBuffer;
  uint32_t FUpdateCount = 0;
  bool FListUnflushed = false;  // the list was written since the last flush
  uint16_t FLockSlot = 0;
  std::vector<std::unique_ptr<TKSDBTableLockManager>> FTableLockManagers;
  // The positions of the entries in the order of their names (FindTable).
  std::vector<int32_t> FByName;
  bool FReadOnly = false;
  std::string FLockFileProblem;
  bool FLockFileUnreadable = false;
};

// A slot from 1 to 65,535 of the process's generator, which is seeded once per
// process.  Shared readers each hold one such byte of a lock range.
uint16_t KSDBRandomLockSlot();

// Waits between two attempts at a lock: a few yields first, then sleeps that
// grow to a bound, never past Deadline milliseconds since Start.
class TKSDBLockBackoff {
 public:
  TKSDBLockBackoff(uint32_t Start, uint32_t LimitMs) : FStart(Start), FLimit(LimitMs) {}
  // False when the time is up; otherwise waits and returns true.
  bool Wait();

 private:
  uint32_t FStart;
  uint32_t FLimit;
  int32_t FAttempts = 0;
};

}  // namespace ksdb
