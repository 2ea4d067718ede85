// The table manager: the state of one table that every cursor of one
// database manager shares.
//
// It owns the table's data, index and BLOB file (each a buffered file with
// its own cache), knows the table's entry in the lock file, counts its users,
// keeps the record, table and semaphore locks this process holds on the
// table (record_locks.cpp), runs the table's part of a transaction, notices
// changes other processes made (by the data header's update stamp), and
// opens, closes, creates, deletes, renames and empties the table's files.
//
// Invariants:
// - While FInTransaction is set the table's files are not written: flushes
//   only advance the header stamps and changed blocks stay in the caches
//   (the caches never write a changed block to make room inside a
//   transaction), so a rollback leaves the files as they were.
// - A record number is never in both record sets; record locks and the table
//   lock are never held together.
// - FTableManagerLocks is set exactly while the table is open shared and not
//   marked read-only.
//
// Driven by one thread at a time (the session's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/buffers.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/lockfile.h"
#include "engine/storage/ksdben/passwords.h"
#include "engine/storage/ksdblb/bitmap.h"

namespace ksdb {

class TKSDBDatabaseManager;
class TKSDBSessionManager;
struct TKSDBTableDefinition;

class TKSDBTableManager : public TKSDBBaseObject, public TKSDBTableFileOwner {
 public:
  TKSDBTableManager(TKSDBDatabaseManager* Owner, const std::string& TableName, const std::string& ErrorTableName,
                    bool Exclusive, bool Temporary, bool ReadOnly);
  ~TKSDBTableManager() override;

  void Reset() {}
  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
  }
  void IncClientUseCount() { ++FClientUseCount; }
  void DecClientUseCount() {
    if (FClientUseCount > 0) --FClientUseCount;
  }

  // --- Files.
  void AssignTableParams(bool UseTemporaryFlag, bool IsResultSet);
  void OpenTable(bool SystemOpen, bool DoHeaderChecks);
  void CloseTable(bool FreeIfTemporary, bool SystemOpen);
  void CreateTable(const TKSDBTableDefinition& Definition, bool UseTemporaryFlag, bool IsResultSet);
  void DeleteTable();
  void RenameTable(TKSDBDatabaseManager* NewDatabaseManager, const std::string& NewTableName,
                   bool BackupExtensions);
  void EmptyTable();
  void EmptyIndex();
  // Re-reads the data header; when another process changed the table, drops
  // the caches of all three files and returns true.
  bool PerformChangeDetection();

  // --- Table read and write locks, record, table and semaphore locks
  // (record_locks.cpp).
  bool ReadLockTable();
  void ReadUnlockTable();
  bool WriteLockTable();
  void WriteUnlockTable();
  bool LockRecord(int32_t RecordToLock);
  void UnlockRecord(int32_t RecordToUnlock);
  void UnlockAll(bool TransactionLocks);
  bool CheckForRecordLock(int32_t RecordNum) const;
  bool CheckForTransactionRecordLock(int32_t RecordNum) const;
  bool RecordIsLocked(int32_t RecordNum) const { return RecordNum != 0 && CheckForRecordLock(RecordNum); }
  bool LockTable();
  void UnlockTable();
  bool TableIsLocked() const { return FTableLock; }
  bool LockSemaphore(int32_t SemaphoreToLock);
  bool UnlockSemaphore(int32_t SemaphoreToUnlock);
  void UnlockAllSemaphores();

  // --- Transactions of this table.
  void StartTransaction();
  void CommitTransaction(bool ForceFlush, bool ReleaseLocks);
  void RollbackTransaction();

  // --- Buffers and headers.
  void FlushBuffers(bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader, bool ForceBlobHeader,
                    bool ForceOSFlush);
  void FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes);
  void FlushOSBuffers();
  void UpdateHeaderStamps(bool UpdateDataHeader, bool UpdateIndexHeader, bool UpdateBlobHeader);
  void ReadHeaders();
  void CheckHeaders();
  // Each file verifies or repairs its header; BlobValid is true without BLOB
  // fields.
  void RepairHeaders(TKSDBCursor* Cursor, bool VerifyOnly, bool& DataValid, bool& IndexValid, bool& BlobValid);
  void ClearHeaders();
  void ClearIndexHeader();
  void UpdateDataHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion, uint16_t NewUserMinorVersion,
                        bool NewEncrypted, const std::string& NewPassword, const std::string& NewDescription,
                        int32_t NewIndexPageSize, int32_t NewBlobBlockSize, int32_t NewLastAutoIncID);
  void GetDataHeader(TKSDBDataHeader& Header) const { FDataFile->GetHeader(Header); }
  void GetIndexHeader(TKSDBIndexHeader& Header) const { FIndexFile->GetHeader(Header); }
  // Does nothing for a table without BLOB fields.
  void GetBlobHeader(TKSDBBlobHeader& Header) const {
    if (HasBlobs()) FBlobFile->GetHeader(Header);
  }

  // --- The index file's backup around index maintenance: a plain copy in
  // TempDatabaseManager's folder under the index backup extension.
  void InternalBackupIndex(TKSDBDatabaseManager* TempDatabaseManager);
  void InternalRestoreIndex(TKSDBDatabaseManager* TempDatabaseManager, bool RemoveOnly, bool RemoveBackup);

  // --- Passwords of encrypted tables.
  std::string GetPassword() const;
  bool AskForPassword();
  TKSDBPassword* GetDataPassword(const std::string& Value) const;
  TKSDBPassword* CheckForDigest(const TKSDBDigestBytes& Value) const;
  // Finds the session's password whose digest is Value, asking the session's
  // hook again while it says to; 10498 when it gives up.
  void VerifyDigest(const TKSDBDigestBytes& Value);
  void GetDigestForPassword(const std::string& Value, TKSDBDigestBytes& Digest);

  // --- TKSDBTableFileOwner.
  std::string GetProperTableName() const override { return ProperTableName(); }
  std::string GetProperDatabaseName() const override;
  bool GetIsRemote() const override { return IsRemote(); }
  bool GetInTransaction() const override { return FInTransaction; }
  bool GetWrittenTo() const override { return FWrittenTo; }
  void SetWrittenTo() override { FWrittenTo = true; }
  bool GetStrictChangeDetection() const override;
  bool GetForceBufferFlush() const override;
  bool DetectChanges(TKSDBCursor* Cursor) override;
  bool GetEncrypted() const override;
  void Encrypt(uint8_t* Buffer, int32_t BufferSize) override;
  void Decrypt(uint8_t* Buffer, int32_t BufferSize) override;

  // --- Properties.
  TKSDBDatabaseManager* DatabaseManager() const { return FDatabaseManager; }
  TKSDBSessionManager* SessionManager() const;
  std::string ProperDatabaseName() const { return GetProperDatabaseName(); }
  TKSDBDataFile& DataFile() { return *FDataFile; }
  TKSDBIndexFile& IndexFile() { return *FIndexFile; }
  TKSDBBlobFile& BlobFile() { return *FBlobFile; }
  int16_t UseCount() const { return FUseCount; }
  int16_t ClientUseCount() const { return FClientUseCount; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value) { FTableName = Value; }
  const std::string& ErrorTableName() const { return FErrorTableName; }
  std::string ProperTableName() const { return FErrorTableName.empty() ? FTableName : FErrorTableName; }
  TKSDBTableLockManager* TableLockManager() const { return FTableManagerLocks; }
  bool IsRemote() const;
  bool IsOpen() const { return FIsOpen; }
  bool MissingIndex() const { return FMissingIndex; }
  bool InTransaction() const { return FInTransaction; }
  bool WrittenTo() const { return FWrittenTo; }
  TKSDBPassword* DataPassword() const { return FDataPassword; }
  int32_t BlobFieldCount() const { return FDataFile->BlobFieldCount(); }
  bool HasBlobs() const { return FDataFile->BlobFieldCount() > 0; }
  int32_t RecordCount() const { return FDataFile->RecordCount(); }
  int32_t LastDataUpdateStamp() const { return FDataFile->LastUpdateStamp(); }
  int32_t LastIndexUpdateStamp() const { return FIndexFile->LastUpdateStamp(); }
  int32_t LastBlobUpdateStamp() const { return HasBlobs() ? FBlobFile->LastUpdateStamp() : 0; }
  int64_t DataFileSize() const { return FDataFile->FileSize(); }
  int64_t IndexFileSize() const { return FIndexFile->FileSize(); }
  int64_t BlobFileSize() const { return HasBlobs() ? FBlobFile->FileSize() : 0; }
  const TKSDBSparseBitmap& RecordLocks() const { return *FRecordLocks; }
  const TKSDBSparseBitmap& TransactionRecordLocks() const { return *FTransactionRecordLocks; }
  const TKSDBSparseBitmap& SemaphoreLocks() const { return *FSemaphoreLocks; }

  // The file names of the table in its database's folder.
  std::string DataFileName() const;
  std::string IndexFileName() const;
  std::string BlobFileName() const;

 private:
  [[noreturn]] void RaiseTableError(uint16_t Code) const;
  [[noreturn]] void RaiseRemote() const;
  // The password of an encrypted table, asked for when the first enciphered
  // area is read before the open path checked the digest.
  void EnsurePassword();
  bool InRestrictedTransaction() const;
  void CloseFiles();
  void RebuildIndexFile();

  TKSDBDatabaseManager* FDatabaseManager;
  int16_t FUseCount = 0;
  int16_t FClientUseCount = 0;
  std::string FTableName;
  std::string FErrorTableName;
  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FDatabaseReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  bool FUseTemporaryFlag = true;
  TKSDBTableLockManager* FTableManagerLocks = nullptr;
  std::unique_ptr<TKSDBSparseBitmap> FRecordLocks;
  std::unique_ptr<TKSDBSparseBitmap> FTransactionRecordLocks;
  bool FTableLock = false;
  bool FTransactionTableLock = false;
  std::unique_ptr<TKSDBSparseBitmap> FSemaphoreLocks;
  std::unique_ptr<TKSDBDataFile> FDataFile;
  std::unique_ptr<TKSDBIndexFile> FIndexFile;
  std::unique_ptr<TKSDBBlobFile> FBlobFile;
  bool FMissingIndex = false;
  bool FInTransaction = false;
  bool FWrittenTo = false;
  // The session's password object that opens the table (the session keeps
  // every password object alive until it is destroyed).
  TKSDBPassword* FDataPassword = nullptr;
};

}  // namespace ksdb
