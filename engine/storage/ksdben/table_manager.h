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
// - While FBlobDeferred is set the BLOB file is closed and nothing of it is
//   cached or journaled; every use reaches it through BlobFile(), which
//   opens it first (table_blobfile.cpp).
//
// Driven by one thread at a time (the session's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  // Gives back the read lock that a cache miss of Cursor's operation took
  // for change detection (DetectChanges), once that operation has ended.
  void ReleaseDetectionLock(const TKSDBCursor* Cursor);
  // Appended: the record is new in a transaction of this table, which no
  // other process sees before the commit, and the transaction's own locks
  // already order the writers: no byte is locked for it (kept in
  // FUnheldRecordLocks), outside a transaction the byte is locked as ever.
  bool LockRecord(int32_t RecordToLock, bool Appended = false);
  void UnlockRecord(int32_t RecordToUnlock);
  void UnlockAll(bool TransactionLocks);
  bool CheckForRecordLock(int32_t RecordNum) const;
  bool CheckForTransactionRecordLock(int32_t RecordNum) const;
  bool RecordIsLocked(int32_t RecordNum) const { return RecordNum != 0 && CheckForRecordLock(RecordNum); }
  bool LockTable();
  void UnlockTable();
  bool TableIsLocked() const { return FTableLock; }
  // Whether this table's record locks are held under the table's range.
  bool RecordsUnderTableRange() const { return FRecordsUnderTableRange; }
  bool LockSemaphore(int32_t SemaphoreToLock);
  bool UnlockSemaphore(int32_t SemaphoreToUnlock);
  void UnlockAllSemaphores();

  // --- Transactions of this table.
  void StartTransaction();
  // The table's part of a commit the database manager runs: its changes
  // join the database manager's active commit; after the commit, EndCommit
  // gives back (with ReleaseLocks) or keeps the transaction's locks.
  void PrepareCommit(bool ForceFlush);
  void EndCommit(bool ReleaseLocks, bool Failed);
  void RollbackTransaction();
  // Whether the table's commits go through the database's journal.
  bool Journaled() const;

  // --- Buffers and headers.
  void FlushBuffers(bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader, bool ForceBlobHeader,
                    bool ForceOSFlush);
  void FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes);
  // After a commit that did not take effect: every buffer of the three
  // files goes and the headers are read again; a header that cannot be read
  // now is read at the table's next lock.  Never raises.
  void DropUncommitted();
  // Headers a rollback or a failed commit could not read back: a shared
  // table reads them at its next lock (the data header's stamp is
  // forgotten, so change detection finds it moved); a table opened
  // exclusively takes no locks and reads them here, at the start of its
  // next operation.  True when it read them.
  bool ReadUnreadHeaders();
  void FlushOSBuffers();
  void AdjustAllBuffers();
  // A post of a table opened exclusively, outside a transaction, sets an
  // undo point in its files (TKSDBBufferedFile::BeginUndo): one that fails
  // puts the cache back as the posts before it left it (UndoPost, which
  // never raises), one that succeeds forgets the point (EndPost).  Whether
  // a point was set.  A transaction of such a table sets one at its start
  // for its commit, unless the images would take more than a quarter of
  // the transaction memory limit: such a commit that fails leaves what it
  // wrote, to be repaired.
  bool BeginPost();
  void EndPost();
  // Whether the cache went back (see TKSDBBufferedFile::UndoGivenUp).
  bool UndoPost();
  // A posted record no longer stands on the BLOB chain that starts at
  // FirstBlock: the chain joins the free blocks once the record's new image
  // is in the files, never before (until then a cut-short write would leave
  // the old image naming blocks that were already given away).
  void QueueBlobChainRelease(int32_t FirstBlock);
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
    if (HasBlobs()) OpenedBlobFile().GetHeader(Header);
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
  void UnpackReplyItem(void* Buffer, int32_t Width) override;
  std::string UnpackReplyText() override;
  int64_t GetRemoteEngineVersion() const override;
  void SetRemoteTablePassword(const std::string& Password) override;

  // --- Properties.
  TKSDBDatabaseManager* DatabaseManager() const { return FDatabaseManager; }
  TKSDBSessionManager* SessionManager() const;
  std::string ProperDatabaseName() const { return GetProperDatabaseName(); }
  TKSDBDataFile& DataFile() { return *FDataFile; }
  TKSDBIndexFile& IndexFile() { return *FIndexFile; }
  // The BLOB file, opened first when the table's open left it for later.
  TKSDBBlobFile& BlobFile() { return OpenedBlobFile(); }
  // Whether the BLOB file is open now; never opens it.
  bool BlobFileOpen() const { return FBlobFile->IsOpen(); }
  // False while the BLOB file waits for its first use: its header, and so
  // its update stamp, is not known yet.
  bool BlobStampKnown() const { return !FBlobDeferred; }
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
  // The index file was shorter than its header and definitions at open: the
  // definitions it still held are in memory, its trees empty, nothing written.
  bool CutShortIndex() const { return FCutShortIndex; }
  // A verification leaves such a file as it found it: closes it unwritten.
  void CloseCutShortIndex();
  bool InTransaction() const { return FInTransaction; }
  bool WrittenTo() const { return FWrittenTo; }
  TKSDBPassword* DataPassword() const { return FDataPassword; }
  int32_t BlobFieldCount() const { return FDataFile->BlobFieldCount(); }
  bool HasBlobs() const { return FDataFile->BlobFieldCount() > 0; }
  int32_t RecordCount() const { return FDataFile->RecordCount(); }
  int32_t LastDataUpdateStamp() const { return FDataFile->LastUpdateStamp(); }
  int32_t LastIndexUpdateStamp() const { return FIndexFile->LastUpdateStamp(); }
  // 0 also while the BLOB file waits for its first use (BlobStampKnown).
  int32_t LastBlobUpdateStamp() const { return HasBlobs() && !FBlobDeferred ? FBlobFile->LastUpdateStamp() : 0; }
  int64_t DataFileSize() const { return FDataFile->FileSize(); }
  int64_t IndexFileSize() const { return FIndexFile->FileSize(); }
  int64_t BlobFileSize() const { return HasBlobs() ? OpenedBlobFile().FileSize() : 0; }
  const TKSDBSparseBitmap& RecordLocks() const { return *FRecordLocks; }
  const TKSDBSparseBitmap& TransactionRecordLocks() const { return *FTransactionRecordLocks; }
  const TKSDBSparseBitmap& SemaphoreLocks() const { return *FSemaphoreLocks; }

  // --- One-line forwarders to the three files, so that the layers above
  // reach headers, definitions, buffers and statistics through one object.
  // Data file header.
  void SetRecordCount(int32_t Value) { FDataFile->SetRecordCount(Value); }
  void IncRecordCount() { FDataFile->IncRecordCount(); }
  void DecRecordCount() { FDataFile->DecRecordCount(); }
  int32_t FieldCount() const { return FDataFile->FieldCount(); }
  int32_t BlobBlockSize() const { return FDataFile->BlobBlockSize(); }
  int32_t IndexPageSize() const { return FDataFile->IndexPageSize(); }
  int32_t LocaleID() const { return FDataFile->LocaleID(); }
  uint16_t UserMajorVersion() const { return FDataFile->UserMajorVersion(); }
  uint16_t UserMinorVersion() const { return FDataFile->UserMinorVersion(); }
  uint8_t VersionNum() const { return FDataFile->VersionNum(); }
  const std::string& Description() const { return FDataFile->Description(); }
  double LastUpdated() const { return FDataFile->LastUpdated(); }
  bool Encrypted() const { return FDataFile->Encrypted(); }
  int32_t GetLastRecordID() const { return FDataFile->GetLastRecordID(); }
  void SetLastRecordID(int32_t Value) { FDataFile->SetLastRecordID(Value); }
  int32_t GetNextRecordID() { return FDataFile->GetNextRecordID(); }
  int32_t GetLastAutoIncID() const { return FDataFile->GetLastAutoIncID(); }
  void SetLastAutoIncID(int32_t Value) { FDataFile->SetLastAutoIncID(Value); }
  int32_t GetLastBlobSignature() const { return FDataFile->GetLastBlobSignature(); }
  void SetLastBlobSignature(int32_t Value) { FDataFile->SetLastBlobSignature(Value); }
  int32_t GetNextBlobSignature() { return FDataFile->GetNextBlobSignature(); }
  int32_t GetNextFreeRecordNumber() const { return FDataFile->GetNextFreeRecordNumber(); }
  void SetNextFreeRecordNumber(int32_t Value) { FDataFile->SetNextFreeRecordNumber(Value); }
  // Field definitions.
  TKSDBFieldDefinition* GetFieldDefinitionByPos(int32_t FieldIndex) {
    return FDataFile->GetFieldDefinitionByPos(FieldIndex);
  }
  void UpdateFieldDefinitionByPos(int32_t FieldIndex, const TKSDBFieldDefinition& Buffer) {
    FDataFile->UpdateFieldDefinitionByPos(FieldIndex, Buffer);
  }
  TKSDBFieldDefinition* GetFieldDefinitionByNumber(uint16_t FieldNum) {
    return FDataFile->GetFieldDefinitionByNumber(FieldNum);
  }
  TKSDBFieldDefinition* GetFieldDefinitionByName(const std::string& NameOfField) {
    return FDataFile->GetFieldDefinitionByName(NameOfField);
  }
  uint16_t GetFieldNumber(const std::string& NameOfField) { return FDataFile->GetFieldNumber(NameOfField); }
  // The data file as a buffered file.
  int32_t RecordSize() const { return FDataFile->Header().RecordLength; }
  int32_t RecordBufferSize() const { return FDataFile->BufferSize(); }
  int32_t PhysicalRecordsUsed() const { return FDataFile->IOBlocksUsed(); }
  int32_t DataCacheHits() const { return FDataFile->CacheHits(); }
  int32_t DataCacheMisses() const { return FDataFile->CacheMisses(); }
  int32_t DataReads() const { return FDataFile->Reads(); }
  int32_t DataWrites() const { return FDataFile->Writes(); }
  // Index file.
  int32_t IndexCount() const { return FIndexFile->IndexCount(); }
  void SetIndexCount(int32_t Value) { FIndexFile->SetIndexCount(Value); }
  bool AutoPrimaryIndex() const { return FIndexFile->AutoPrimaryIndex(); }
  TKSDBIndexDefinition& GetIndexDefinition(int32_t CurIndexPos) { return FIndexFile->GetIndexDefinition(CurIndexPos); }
  void SetIndexDefinition(int32_t IndexPos, const TKSDBIndexDefinition& Buffer) {
    FIndexFile->SetIndexDefinition(IndexPos, Buffer);
  }
  void UpdateIndexDefinition(int32_t IndexPos, const TKSDBIndexDefinition& Buffer) {
    FIndexFile->UpdateIndexDefinition(IndexPos, Buffer);
  }
  bool IndexExists(const std::string& NewName) const { return FIndexFile->IndexExists(NewName); }
  void AddPrimaryIndex(const TKSDBIndexDefinition& NewIndexDefinition) {
    FIndexFile->AddPrimaryIndex(NewIndexDefinition);
  }
  void AddSecondaryIndex(const TKSDBIndexDefinition& NewIndexDefinition) {
    FIndexFile->AddSecondaryIndex(NewIndexDefinition);
  }
  void DeleteIndex(int32_t CurIndexPos, bool AdjustIndexDefinitions) {
    FIndexFile->DeleteIndex(CurIndexPos, AdjustIndexDefinitions);
  }
  int32_t GetRootPageNumber(int32_t IndexPos) const { return FIndexFile->GetRootPageNumber(IndexPos); }
  void SetRootPageNumber(int32_t IndexPos, int32_t Value) { FIndexFile->SetRootPageNumber(IndexPos, Value); }
  int32_t GetDataRootPageNumber(int32_t IndexPos) const { return FIndexFile->GetDataRootPageNumber(IndexPos); }
  void SetDataRootPageNumber(int32_t IndexPos, int32_t Value) { FIndexFile->SetDataRootPageNumber(IndexPos, Value); }
  int32_t GetNextFreePageNumber() const { return FIndexFile->GetNextFreePageNumber(); }
  void SetNextFreePageNumber(int32_t Value) { FIndexFile->SetNextFreePageNumber(Value); }
  // The index file as a buffered file.
  int32_t IndexPageBufferSize() const { return FIndexFile->BufferSize(); }
  int32_t PhysicalPagesUsed() const { return FIndexFile->IOBlocksUsed(); }
  int32_t IndexCacheHits() const { return FIndexFile->CacheHits(); }
  int32_t IndexCacheMisses() const { return FIndexFile->CacheMisses(); }
  int32_t IndexReads() const { return FIndexFile->Reads(); }
  int32_t IndexWrites() const { return FIndexFile->Writes(); }
  // BLOB file.
  int32_t BlobBlockBufferSize() const { return FBlobFile->BufferSize(); }
  int32_t PhysicalBlocksUsed() const { return HasBlobs() ? OpenedBlobFile().IOBlocksUsed() : 0; }
  int32_t BlobCacheHits() const { return FBlobFile->CacheHits(); }
  int32_t BlobCacheMisses() const { return FBlobFile->CacheMisses(); }
  int32_t BlobReads() const { return FBlobFile->Reads(); }
  int32_t BlobWrites() const { return FBlobFile->Writes(); }
  int32_t GetNextFreeBlockNumber() const { return OpenedBlobFile().GetNextFreeBlockNumber(); }
  void SetNextFreeBlockNumber(int32_t Value) { OpenedBlobFile().SetNextFreeBlockNumber(Value); }
  // Buffers of the three files.
  bool GetRecord(TKSDBCursor* Cursor, int32_t RecordNum, bool ReadAhead, int32_t Direction, TKSDBBuffer*& RecordToGet) {
    return FDataFile->GetBuffer(Cursor, 0, RecordNum, ReadAhead, Direction, RecordToGet);
  }
  void PutRecord(TKSDBBuffer* RecordToRelease) { FDataFile->PutBuffer(RecordToRelease); }
  bool GetPage(TKSDBCursor* Cursor, int32_t DefinitionPos, int32_t PageNum, TKSDBBuffer*& PageToGet) {
    return FIndexFile->GetBuffer(Cursor, DefinitionPos, PageNum, false, KSDB_DIRECTION_NONE, PageToGet);
  }
  void PutPage(TKSDBBuffer* PageToRelease) { FIndexFile->PutBuffer(PageToRelease); }
  bool GetBlock(TKSDBCursor* Cursor, int32_t BlockNum, bool ReadAhead, int32_t Direction, TKSDBBuffer*& BlockToGet) {
    return OpenedBlobFile().GetBuffer(Cursor, 0, BlockNum, ReadAhead, Direction, BlockToGet);
  }
  void PutBlock(TKSDBBuffer* BlockToRelease) { FBlobFile->PutBuffer(BlockToRelease); }
  // Remote tables: the table part of a remote cursor reply.
  // Read-only and marked read-only (1 byte each), then the data, index and
  // BLOB file's parts.
  void UnpackStaticTableInfo();
  void UnpackVariableTableInfo() { FDataFile->UnpackVariableTableInfo(); }
  void LocalUnpackVariableTableInfo(TKSDBCursor* Cursor) { FDataFile->LocalUnpackVariableTableInfo(Cursor); }
  bool Connected() const;
  std::string Password() const { return GetPassword(); }

  // The file names of the table in its database's folder.
  std::string DataFileName() const;
  std::string IndexFileName() const;
  std::string BlobFileName() const;

 private:
  [[noreturn]] void RaiseTableError(uint16_t Code) const;
  [[noreturn]] void RaiseRemote() const;
  // Record locks under the table's range (FRecordsUnderTableRange): taken
  // when the transaction holds enough record bytes, given up when no record
  // lock is left.
  void TryTableRangeOverRecords();
  // A record lock of an append in a transaction, which holds no byte.
  bool HeldInProcessOnly(int32_t RecordNum) const;
  void ReleaseTableRangeWhenNoRecords();
  // The database folder's sync after this table's files were created,
  // deleted or renamed.
  void SyncFolder();
  // The password of an encrypted table, asked for when the first enciphered
  // area is read before the open path checked the digest.
  void EnsurePassword();
  bool InRestrictedTransaction() const;
  // The data header's stamp forgotten and the headers marked unread.
  void ForgetHeaders();
  void CloseFiles();
  // The BLOB file at the table's open (table_blobfile.cpp): opened, or, for
  // a shared table on disk, only looked at as its open would look, and
  // opened at its first use.  ReadOnly and Marked as its open found them.
  void OpenOrDeferBlobFile(bool DoHeaderChecks, bool& ReadOnly, bool& Marked);
  // The BLOB file, opened now when it waits for its first use.  Const: the
  // late open is invisible to callers, who see the file as the table's open
  // would have left it.
  TKSDBBlobFile& OpenedBlobFile() const {
    if (FBlobDeferred) OpenDeferredBlobFile();
    return *FBlobFile;
  }
  void OpenDeferredBlobFile() const;
  // The read lock of a table whose lock entry is known, taken before an
  // open reads the files (FOpenLock), and its release.
  void TakeOpenLock();
  void ReleaseOpenLock();
  void RebuildIndexFile();
  // After the index file failed to read at open: false when it is not cut
  // short (the failure is the disk's); else raises 8965 when Refuse, or
  // opens what it holds (OpenCutShort) and marks it.
  bool OpenCutShortIndex(bool Refuse);
  // One ordered pass over the changed blocks and headers of the three files;
  // Overwrote tells, also when it raises, whether it began to overwrite
  // what readers of the files reach.  Without StampAhead the data header's
  // stamp is not written ahead (a journaled commit writes it itself).
  void WriteChanges(bool ForceDataHeader, bool ForceIndexHeader, bool ForceBlobHeader, bool OSFlush,
                    bool& Overwrote, bool StampAhead = true);
  // The flush of a journaled commit, its writes taken by the commit.
  void CaptureChanges(bool ForceDataHeader, bool ForceIndexHeader, bool ForceBlobHeader);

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
  // The read lock an open holds while it reads the files; none otherwise.
  TKSDBTableLockManager* FOpenLock = nullptr;
  std::unique_ptr<TKSDBSparseBitmap> FRecordLocks;
  std::unique_ptr<TKSDBSparseBitmap> FTransactionRecordLocks;
  bool FTableLock = false;
  bool FTransactionTableLock = false;
  // Past a few hundred record locks of one transaction the records' bytes
  // go under the table's range, one system lock instead of one each: every
  // further fcntl would walk the kernel's list of them all.  While the
  // range is held, FRecordBytes is 0 and a record lock is bookkeeping only;
  // the range goes when both record sets are empty again.
  std::unique_ptr<TKSDBSparseBitmap> FUnheldRecordLocks;
  bool FRecordsUnderTableRange = false;
  int32_t FRecordBytes = 0;  // record bytes this manager holds one by one
  int32_t FNextTableRangeTry = 0;
  // The cursor whose operation holds the read lock that change detection
  // took at its first cache miss; none when no such lock is held.
  const TKSDBCursor* FDetectionLockOwner = nullptr;
  std::unique_ptr<TKSDBSparseBitmap> FSemaphoreLocks;
  std::unique_ptr<TKSDBDataFile> FDataFile;
  std::unique_ptr<TKSDBIndexFile> FIndexFile;
  std::unique_ptr<TKSDBBlobFile> FBlobFile;
  // The table is open and its BLOB file waits for its first use; the
  // header checks the open asked for are made then.
  mutable bool FBlobDeferred = false;
  // A post's undo point is set (BeginPost), with the BLOB chains waiting
  // for release when it was.
  bool FPostUndo = false;
  std::vector<int32_t> FUndoReleasedBlobChains;
  // A failed commit put the cache back (EndCommit): the rollback keeps it.
  bool FCommitUndone = false;
  void SetUndoPoint();
  bool FBlobHeaderChecks = false;
  bool FMissingIndex = false;
  bool FCutShortIndex = false;
  bool FInTransaction = false;
  bool FWrittenTo = false;
  // First blocks of BLOB chains to free after the next write of the files.
  std::vector<int32_t> FReleasedBlobChains;
  bool FHeadersUnread = false;
  // The session's password object that opens the table (the session keeps
  // every password object alive until it is destroyed).
  TKSDBPassword* FDataPassword = nullptr;
  // A server's table: the cipher state of the password its open reply
  // carried (never kept as text).
  std::unique_ptr<TKSDBPassword> FRemotePassword;
};

}  // namespace ksdb
