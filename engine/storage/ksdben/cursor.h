// The cursor: one open handle on one table of one database.
//
// Every record-level operation of the engine goes through a TKSDBCursor:
// opening and closing its table, navigation in physical and index order
// (inside its range and filters), bookmarks, field access, appends,
// modifications and deletions with their checks, locks, hashes and hooks,
// index selection, finds, ranges and index maintenance.  Several cursors
// of one database may be open on one table; they share its table manager
// (files, caches, locks) and each keeps its own position, index, range,
// filters and record buffers.
//
// The sources are split by concern:
//   cursor_core.cpp    life cycle, change detection, properties, the page,
//                      record-slot and BLOB-block services
//   cursor_nav.cpp     navigation, position repair, bookmarks, read-ahead
//   cursor_fields.cpp  field access, new records, validity checks, IDs, hash
//   cursor_modify.cpp  append, modify, delete, cancel, locks, flushing
//   cursor_index.cpp   index selection, finds, ranges, adding and deleting
//                      indexes
//   cursor_locate.cpp  locating a record by field values
//   cursor_filter.cpp  range and filter sets                    (seam below)
//   cursor_blob.cpp    BLOB values of records                   (seam below)
//   cursor_text.cpp    full-text words and parameters           (seam below)
//   cursor_tables.cpp  create, delete, rename, copy and empty a table
//   cursor_alter.cpp   alter a table's structure
//
// Components the cursor owns:
// - FIndexNavigator: the table's indexes with one B-tree per slot; the
//   active tree holds the position in index order (its page copy, key
//   counter, sequence number, descent path, range keys and ordinals, BOF and
//   EOF), so those fields live there and not here.
// - FRecordSet: the combined record set (range set and filter sets), which
//   physical-order navigation and the filtered record count walk.
//
// Seams: what the layers built on the cursor are for.
// - Filters (cursor_filter.cpp): narrow what navigation and record counts
//   see to the records inside the range and every filter in effect.
//   FCursorFilters (filters.h) keeps the filters, their record sets and the
//   filter key list, with the cursor as its host (TFilterHost).
// - BLOB values (cursor_blob.cpp): hold the BLOB values that a record's
//   fields have open (FBlobBuffers, worked on by FBlobs, blobops.h) and
//   write them, with their block chains, together with the record.
// - Full text (cursor_text.cpp): keep the words of the full-text index
//   (slot 31, FTextTree, through TKSDBFullText in fulltext.h) in step with
//   the records that appends, modifications and deletions change.
// - Cached updates: keep a caller's changes in a private copy of the table
//   until they are applied or cancelled.
// - Maintenance (create, alter, verify and repair, optimize, import and
//   export, streams, utilities): work on the table as a whole.
//
// Remote sessions: creating, opening, closing and freeing a cursor, its
// positioning, its record reads and opening and freeing its BLOBs are
// requests to the database server (cursor_remote.cpp, blobops.cpp); a
// query's result opens from its statement's reply.  BLOB reads, writes and
// truncation act on the client's copy.  The other operations that would
// talk to a server still raise KSDBRaiseRemoteNotAvailable.
//
// A cursor is used by one thread at a time and holds no lock of its own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/filters.h"
#include "engine/storage/ksdben/fulltext.h"
#include "engine/storage/ksdben/hooks.h"
#include "engine/storage/ksdben/indexnav.h"
#include "engine/storage/ksdben/keys.h"
#include "engine/storage/ksdben/recordset.h"
#include "engine/storage/ksdben/table_create.h"
#include "engine/storage/ksdblb/base.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdblb/text_stringlist.h"

namespace ksdb {

class TKSDBTableManager;
class TKSDBDataFile;
class TKSDBSessionManager;
class TKSDBExprParser;
class TKSDBExprVerifier;
class TKSDBRecord;
class TKSDBBlock;
class TKSDBPage;
class TKSDBPageRef;

using TKSDBProgressEvent = std::function<void(uint16_t PercentDone)>;
// Causes: 0 any other error, 1 key violation (ContextInfo the index name),
// 2 validity check (the field name), 3 field dropped, 4 value not
// convertible (both the field name).  Continue false abandons the
// operation; StopAsking true accepts every later loss silently.
using TKSDBDataLostEvent =
    std::function<void(uint8_t Cause, const std::string& ContextInfo, bool& Continue, bool& StopAsking)>;
using TKSDBCacheErrorEvent =
    std::function<void(int32_t RecordNumber, uint16_t RecordSize, const uint8_t* RecordBuffer,
                       const uint8_t* OldRecordBuffer, const std::exception& E, uint8_t OperationType,
                       bool Retrying, uint8_t& Response)>;

// Error-hook answers.
enum : uint8_t { erFail = 0, erAbort = 1, erRetry = 2 };

inline constexpr int32_t KSDB_NO_INDEX = 128;
inline constexpr int32_t KSDB_FILTER_HANDLES = 64;
inline constexpr int32_t KSDB_BLOB_HANDLES = 256;

class TKSDBCursor : public TKSDBDatabaseClient {
 public:
  // --- Life cycle.
  // A closed cursor registered with (and owned by) Owner's cursor list.
  static TKSDBCursor* Create(TKSDBDatabaseManager* Owner, bool NoRemoteCall = false);
  // Takes the cursor out of its database's list and frees it.
  void Destroy();
  ~TKSDBCursor() override;
  // Closes and frees everything the cursor owns.
  void Reset() override;
  uint32_t RemoteID() const override { return static_cast<uint32_t>(FRemoteID); }

  void OpenCursor(bool NoRemoteCall = false, bool InitializeOnly = false);
  void CloseCursor(bool FreeIfTemporary = true);
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value);
  const std::string& ErrorTableName() const { return FErrorTableName; }
  void SetErrorTableName(const std::string& Value);
  std::string GetProperTableName() const;
  std::string ProperTableName() const { return GetProperTableName(); }
  std::string ProperDatabaseName() const;
  // Raises ErrorCode (nothing for 0) naming this table and database.
  void CheckError(uint16_t ErrorCode, const std::string& ErrorMsg = {}) const;
  [[noreturn]] void RaiseError(uint16_t ErrorCode, const std::string& FieldName = {},
                               const std::string& IndexName = {}) const;
  void CheckExclusive() const;
  void CheckNotReadOnly() const;
  void CheckNotOpen() const;

  // --- Change detection.
  bool PerformChangeDetection() const;
  // An exclusive table's headers that a rollback could not read back, read
  // now (TKSDBTableManager::ReadUnreadHeaders).
  void ReadUnreadHeaders();
  void SynchLastUpdateStamps();
  void Refresh();
  void ForceRefresh();
  bool ReadLockTable();
  void ReadUnlockTable();
  bool WriteLockTable();
  void WriteUnlockTable();
  // Whether an operation of this cursor is under way; its first cache miss
  // keeps the read lock of change detection until it ends.
  bool InOperation() const { return FOperationDepth > 0; }
  // A read that spans many operations of this cursor (a statement's
  // execution) as one: Begin takes the table read lock, with its change
  // detection and refresh, and keeps it until the matching End; the
  // operations, filter builds and scan batches in between neither take it
  // again nor give it back.  Counted: only the outermost pair locks.
  void BeginReadOperation();
  void EndReadOperation() noexcept;

  // --- Full-text parameters (cursor_text.cpp).
  void GetTextIndexParams();
  const TKSDBLocaleStringList& GetTextStopWords();
  TKSDBTextCharSet GetTextSpaceChars();
  TKSDBTextCharSet GetTextIncludeChars();
  // StopWords nullptr clears the list.
  void SetTextIndexParams(const std::vector<std::string>* StopWords, const TKSDBTextCharSet& SpaceChars,
                          const TKSDBTextCharSet& IncludeChars);

  // --- Navigation (cursor_nav.cpp).  Reads return 0, 8705, 8706 or 8709.
  void SetToBegin();
  void SetToEnd();
  bool SetToRecordNumber(int32_t Value);
  uint16_t GetNextRecord(uint8_t* RecordBuffer);
  uint16_t GetPriorRecord(uint8_t* RecordBuffer);
  // With LockIt an edit starts (the record is checked against the caller's
  // copy and, in the pessimistic protocol, locked).
  uint16_t GetCurrentRecord(uint8_t* RecordBuffer, bool LockIt = false);
  void GetBookmark(uint8_t* BookmarkBuffer);
  void ClearBookmark(uint8_t* BookmarkBuffer);
  bool SetToBookmark(const uint8_t* BookmarkBuffer, bool NearSet = false, bool SuppressChangeDetection = false);
  int CompareBookmarks(const uint8_t* FirstBuffer, const uint8_t* SecondBuffer) const;
  void RefreshCurrentRecord(int32_t Direction);
  void VerifyCurrentRecord(int32_t Direction);
  void SetCurrentRecord(int32_t RecNumber);
  void RepositionCurrentRecord();
  void SetToFirst();
  void SetToLast();
  void MoveBy(int32_t Distance);
  void SetEmptyPosition();
  // The data file's read-ahead count for a read in Direction.
  int32_t GetReadAheadRecords(int32_t MaxCount, int32_t Direction);

  // --- Field access (cursor_fields.cpp).
  void GetField(int32_t FieldNum, const uint8_t* RecordBuffer, void* FieldBuffer, bool& IsBlank) const;
  void PutField(int32_t FieldNum, uint8_t* RecordBuffer, const void* FieldBuffer, bool WriteToExpressions = false,
                bool BlobEmpty = false);
  void GetPhysicalField(int32_t FieldNum, const uint8_t* RecordBuffer, void* FieldBuffer, bool& IsBlank) const;
  void PutPhysicalField(int32_t FieldNum, uint8_t* RecordBuffer, const void* FieldBuffer, bool BlobEmpty = false);
  const TKSDBFieldDefinition* GetFieldDefinition(int32_t FieldNum) const;
  const TKSDBFieldDefinition* GetPhysicalFieldDefinition(int32_t FieldNum) const;
  const TKSDBFieldDefinition* GetFieldDefinitionByPos(int32_t Position) const;
  const TKSDBFieldDefinition* GetPhysicalFieldDefinitionByPos(int32_t Position) const;
  const TKSDBFieldDefinition* GetFieldDefinitionByNumber(int32_t Number) const;
  const TKSDBFieldDefinition* GetPhysicalFieldDefinitionByNumber(int32_t Number) const;
  const TKSDBFieldDefinition* GetFieldDefinitionByName(const std::string& NameOfField) const;
  const TKSDBFieldDefinition* GetPhysicalFieldDefinitionByName(const std::string& NameOfField) const;
  const TKSDBFieldDefinition* GetPhysicalFieldDefinitionForFieldName(const std::string& NameOfField) const;
  uint16_t GetPhysicalFieldNumber(const std::string& NameOfField) const;
  bool FieldExists(const std::string& NameOfField) const;
  void UpdateFieldDefinitionByPos(int32_t Position, const TKSDBFieldDefinition& Definition);
  void UpdatePhysicalFieldDefinitionByPos(int32_t Position, const TKSDBFieldDefinition& Definition);
  const TKSDBIndexDefinition& GetIndexDefinition(int32_t CurIndexPos) const;
  void ResetBlobNull(int32_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields);

  // --- Records (cursor_fields.cpp).
  void ClearRecord(uint8_t* RecordBuffer) const;
  void InitRecord(uint8_t* RecordBuffer);
  void CheckRecordValidity(const uint8_t* RecordBuffer) const;
  void SetAutoIncFields(uint8_t* RecordBuffer, bool Increment);
  void SetRecordID(uint8_t* RecordBuffer, bool Increment);
  TKSDBDigestBytes CalcRecordHash(const uint8_t* RecordBuffer);
  static uint8_t GetRecordStatus(const uint8_t* RecordBuffer) { return RecordBuffer[0]; }
  static void PutRecordStatus(uint8_t* RecordBuffer, uint8_t Value) { RecordBuffer[0] = Value; }
  static int32_t GetRecordNo(const uint8_t* RecordBuffer) { return KSDBGetInt32(RecordBuffer + 1); }
  static void PutRecordNo(uint8_t* RecordBuffer, int32_t Value) { KSDBPutInt32(RecordBuffer + 1, Value); }
  static int32_t GetRecordID(const uint8_t* RecordBuffer) { return KSDBGetInt32(RecordBuffer + 5); }
  static void PutRecordID(uint8_t* RecordBuffer, int32_t Value) { KSDBPutInt32(RecordBuffer + 5, Value); }
  static TKSDBDigestBytes GetRecordHash(const uint8_t* RecordBuffer);
  static void PutRecordHash(uint8_t* RecordBuffer, const TKSDBDigestBytes& Value);
  const uint8_t* GetCurrentRecordBuffer() const { return FCurrentRecord.data(); }

  // --- Modification (cursor_modify.cpp).
  uint16_t CloneCurrentRecord(uint8_t* RecordBuffer);
  void AppendRecord(uint8_t* RecordBuffer, bool RefreshFilter = true, bool SetRecordHash = true,
                    bool SkipKeyChecks = false, bool SkipAutoInc = false, bool CopyRecordNo = false);
  void ModifyRecord(uint8_t* RecordBuffer, bool UnlockIt = true, bool RefreshFilter = true,
                    bool SkipKeyChecks = false);
  void CancelRecord();
  void DeleteRecord(uint8_t* RecordBuffer, bool RefreshFilter = true);

  // --- Locks and buffers (cursor_modify.cpp).
  bool LockRecord(int32_t RecordToLock, bool Appended = false);
  void UnlockRecord(int32_t RecordToUnlock, bool NoRemoteCall = false);
  bool RecordIsLocked() const;
  bool LockTable();
  void UnlockTable();
  bool TableIsLocked() const;
  bool LockSemaphore(int32_t SemaphoreToLock);
  bool UnlockSemaphore(int32_t SemaphoreToUnlock);
  void FlushBuffers(bool ForceFlush, bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                    bool ForceBlobHeader);
  void FlushOSBuffers();
  void FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes);

  // --- Indexes (cursor_index.cpp).
  void SelectIndex(int32_t IndexPos);
  void SetIndexName(const std::string& Value);
  void SetIndexPos(int32_t Value);
  void ClearRange();
  const std::string& IndexName() const;
  int32_t IndexPos() const;
  int32_t IndexCount() const;
  bool AutoPrimaryIndex() const;
  int32_t BookmarkSize() const;
  bool Find(bool KeyProvided, const uint8_t* Buffer, int32_t SearchFieldCount, bool IsSoftSeek,
            int32_t PartialLength, uint8_t* NewRecordBuffer);
  bool ExactFind(const uint8_t* Buffer, uint8_t* NewRecordBuffer);
  bool CompareFind(const uint8_t* Buffer, int32_t SearchFieldCount);
  bool IndexAvailableForFields(int32_t NumberOfFields, const uint16_t* Fields, bool IsCaseInsensitive,
                               bool MatchDescending, int32_t& AvailableIndexPos) const;
  // (cursor_locate.cpp) Whether a record carries the values RecordBuffer
  // holds in the given fields, by the data file's field numbers (the last
  // one compared over its first LastPartialLength characters when that is
  // above 0); positions on the
  // first such record of the serving index, or of the active order when no
  // index serves, and copies it into NewRecordBuffer when given.  The active
  // index stays, and a failed search keeps the position.
  bool Locate(int32_t NumberOfFields, const uint16_t* Fields, const uint8_t* RecordBuffer, bool IsCaseInsensitive,
              int32_t LastPartialLength, uint8_t* NewRecordBuffer);
  bool CompareIndexDefinitions(const TKSDBIndexDefinition& First, const TKSDBIndexDefinition& Second,
                               bool PartialFieldsMatch, bool DescendingFieldsMatch) const;
  void SetRange(bool KeysProvided, const uint8_t* BeginBuffer, int32_t BeginFieldCount, const uint8_t* EndBuffer,
                int32_t EndFieldCount);
  void ResetRange();
  void SetToPhysicalRecord(int32_t N);
  void AddPrimaryIndex(const TKSDBIndexDefinition& NewIndexDefinition, bool SuppressKeyViolation,
                       bool SendProgress, bool SendDataLost);
  void AddSecondaryIndex(const TKSDBIndexDefinition& NewIndexDefinition, bool SuppressKeyViolation,
                         bool SendProgress, bool SendDataLost);
  void DeleteIndex(const std::string& DeleteIndexName);
  void DeleteIndexByPos(int32_t CurIndexPos, bool AddPrimaryIfNeeded, bool AdjustIndexDefinitions);
  void DeleteAllIndexes();
  void RebuildPrimaryIndex();
  std::string DumpIndex(int32_t IndexPosToDump);
  void GetIndexFreeSpaceStats(int32_t IndexPosToCheck, int32_t& InternalCount, int64_t& InternalSpace,
                              int32_t& ExternalCount, int64_t& ExternalSpace);
  void GetIndexSpaceStats(int32_t IndexPosToCheck, int32_t& InternalCount, int64_t& InternalSpace,
                          int32_t& ExternalCount, int64_t& ExternalSpace, int32_t& KeyCount);
  // Whether every index verifies from its root (diagnostics and tests).
  bool VerifyAllIndexes();

  // --- Counts and numbers.
  int32_t RecordCount() const;
  int32_t TotalRecordCount() const;
  int32_t RecordNumber() const;
  int32_t PhysicalRecordNumber() const;
  int32_t PhysicalRecordsUsed() const;
  bool InTransaction() const;

  // --- Filters (cursor_filter.cpp; filters.h says how they work).
  uint32_t AddFilter(const std::string* FilterExpr, TKSDBExprToken* NextToken, bool FreeTokens,
                     const TKSDBFilterCallback& FilterHandler, bool UseExisting, bool CalculateCosts,
                     bool CaseInsensitive, bool NoPartialMatch);
  TKSDBFilter* FindFilter(uint32_t FilterHandle);
  // Handle 0 applies to every filter.
  void DropFilter(uint32_t FilterHandle, bool NoRemoteCall = false);
  void ActivateFilter(uint32_t FilterHandle);
  void DeactivateFilter(uint32_t FilterHandle);
  void ResetFilter(uint32_t FilterHandle, const uint8_t* RecordBuffer,
                   const TKSDBFieldValueCallback& FieldEvaluationHandler, int32_t LocaleID, bool ForceReset);
  TKSDBOptimizeLevel GetFilterOptimizeLevel() const;
  // Every callback filter of the cursor asks FilterHandler from now on.
  void SetFilterEventHandlers(const TKSDBFilterCallback& FilterHandler);
  TKSDBCursorFilters& CursorFilters() { return *FCursorFilters; }

  // --- Filters and the combined set as the other operations keep them.
  void UpdateFiltersInEffect();
  void RefreshRangeAndFilters();
  void RefreshRangeAndFilterUpdate(bool RecordUpdated, const uint8_t* RecordBuffer, const uint8_t* OldRecordBuffer);
  void RefreshRangeAndFilterDelete(bool RecordDeleted, const uint8_t* RecordBuffer);
  // The visibility test of navigation for the record under the cursor.
  bool RecordInRangeAndFilters(const uint8_t* RecordBuffer);
  void FreeAllFilters();
  // Whether navigation in the active index walks the filter key list.
  bool HasFilterKeys() const;
  TKSDBRecordSet& RecordSet() {
    FRecordSetFresh = false;
    return *FRecordSet;
  }

  // --- Seam: BLOB values of records (cursor_blob.cpp).
  void CopyBlobBlocks(const uint8_t* SourceRecordBuffer, uint8_t* DestRecordBuffer, bool UsePhysicalFields);
  void UpdateBlobBlocks(uint8_t* RecordBuffer, bool ReuseBlockNumbers, bool UsePhysicalFields);
  void UpdateBlobSignatures(uint8_t* RecordBuffer, bool UsePhysicalFields);
  // Whether any BLOB buffer was written.
  bool WriteAllBlobs(uint8_t* RecordBuffer, bool UsePhysicalFields, std::vector<int32_t>* ReleasedChains = nullptr);
  void DeleteAllBlobs(uint8_t* RecordBuffer);
  void FreeAllBlobs(bool ForceFree, bool NoRemoteCall);
  void CancelAllBlobs(uint8_t* RecordBuffer);
  // After a trigger: frees BLOB buffers opened on the before-image and
  // restores its BLOB references.
  void ReleaseRecordBlobs(uint8_t* RecordBuffer);
  // After a post: the caller's record buffer names its BLOBs as stored.
  void SettleRecordBlobs(uint8_t* RecordBuffer, bool UsePhysicalFields);

  // --- BLOB values (cursor_blob.cpp; blobops.h says how they work).
  void OpenBlob(int32_t FieldNum, uint8_t* RecordBuffer, uint8_t Mode, bool UsePhysicalFields, bool SystemBlob,
                int32_t& NewSize, bool NoRemoteCall = false);
  void FreeBlob(int32_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields, bool SystemBlob);
  void GetBlob(int32_t FieldNum, const uint8_t* RecordBuffer, int32_t Offset, void* Buffer, int32_t ReadBytes,
               int32_t& ActualBytes, bool UsePhysicalFields = false);
  void PutBlob(int32_t FieldNum, uint8_t* RecordBuffer, int32_t Offset, const void* Buffer, int32_t WriteBytes,
               bool UsePhysicalFields = false);
  void TruncateBlob(int32_t FieldNum, uint8_t* RecordBuffer, int32_t NewBytes, bool UsePhysicalFields = false);
  void GetBlobSize(int32_t FieldNum, const uint8_t* RecordBuffer, int32_t& Size, bool UsePhysicalFields = false);
  bool ValidBlobHandle(int32_t FieldNum, const uint8_t* RecordBuffer, bool UsePhysicalFields = false);
  TKSDBBlobBuffer* FindBlobBuffer(int32_t Handle);
  void CreateBlobCopies(uint8_t* RecordBuffer, bool UsePhysicalFields);

  // --- Table properties (cursor_blob.cpp): from the open table, or from the
  // data header of a closed one (LastUpdated as a date-time).
  std::string Description();
  double LastUpdated();
  bool Encrypted();
  std::string Password();
  int32_t PhysicalPagesUsed() const;
  int32_t PhysicalBlocksUsed() const;

  // --- Full-text search (cursor_text.cpp; fulltext.h says how it works).
  // The table's word rules (its full-text parameters, read once).
  TKSDBFullText FullText();
  bool IsTextIndexField(uint16_t FieldNum);
  void BuildTextWordList(const std::string& FieldName, bool SearchMode, bool CountingMode,
                         TKSDBLocaleStringList& List, const char* Text, int32_t Length);
  bool TextSearch(uint16_t FieldNum, const std::string& FieldName, const char* SearchWordBuffer,
                  int32_t SearchWordBufferSize, const char* ValueWordBuffer, int32_t ValueWordBufferSize);
  uint32_t TextOccurs(uint16_t FieldNum, const std::string& FieldName, const char* SearchWordBuffer,
                      int32_t SearchWordBufferSize, const char* ValueWordBuffer, int32_t ValueWordBufferSize);
  int32_t GetTextSearchOptimizationCount(uint16_t FieldNum, const std::string& FieldName,
                                         const std::string& SearchText);
  // The index answer of a search: Set (its BitCount kept) becomes the
  // records whose field holds every search word.
  void BuildTextSearchSet(TKSDBSparseBitmap& Set, uint16_t FieldNum, const std::string& SearchText,
                          const std::string& FieldName);
  // Repair and restructuring.
  void RebuildTextKeys(const uint8_t* RecordBuffer, int32_t RecordNumber);
  bool VerifyTextKeys(const uint8_t* RecordBuffer, int32_t RecordNumber);

  // --- Seam: full-text words of records (cursor_text.cpp).
  void TextIndexAddRecord(const uint8_t* RecordBuffer, int32_t RecordNumber);
  // Whether the text index changed.
  bool TextIndexModifyRecord(const uint8_t* OldRecordBuffer, const uint8_t* NewRecordBuffer, int32_t RecordNumber);
  void TextIndexDeleteRecord(const uint8_t* RecordBuffer, int32_t RecordNumber);

  // --- Services for the other cursor operations (cursor_core.cpp).
  // Record slots: reads record N (again while the table is found changed)
  // into Buffer.
  void ReadRecord(int32_t RecordNumber, uint8_t* Buffer, int32_t Direction = KSDB_DIRECTION_NONE);
  // The pinned slot of record N, or false when the table changed.
  bool GetRecord(int32_t RecordNumber, int32_t Direction, TKSDBRecord*& Record);
  // The pinned slot of record N, read again while the table is found changed.
  TKSDBRecord* FetchRecord(int32_t RecordNumber, int32_t Direction);
  void PutRecord(TKSDBRecord* Record);
  // Takes the next free slot (numbered) / frees slot Record.
  TKSDBRecord* AllocateRecord();
  void FreeRecord(TKSDBRecord* Record);
  // BLOB blocks.
  TKSDBBlock* AllocateBlock();
  bool GetBlock(int32_t BlockNumber, int32_t ReadAheadBlocks, TKSDBBlock*& Block);
  void PutBlock(TKSDBBlock* Block);

  // --- Table maintenance (cursor_tables.cpp).  Each commits an open
  // transaction of the database first.
  // Checks Definition, then makes the table named TableName from it; an
  // existing table is refused (13060) unless OverwriteExisting, and is then
  // replaced only by a complete new table, its files kept under the backup
  // extensions.  With LeaveOpen the cursor is open afterwards.
  void CreateTable(const TKSDBTableDefinition& Definition, bool OverwriteExisting, bool LeaveOpen);
  // The cursor must be closed (10031); the table must be valid and its
  // password known.
  void DeleteTable();
  void RenameTable(const std::string& NewTableName);
  // Copies this table's structure (and with CopyData its records, keeping
  // their IDs) to NewTableName in NewDatabaseName (empty: this database).
  // An existing target is replaced only by a complete copy.
  void CopyTable(const std::string& NewDatabaseName, const std::string& NewTableName, bool CopyIndexes,
                 bool SendProgress, bool CopyData = true);
  // The open, exclusive cursor's table loses every record.
  void EmptyTable();
  void EmptyIndex();
  // Of the open table, or read from the closed table's file.
  void GetDataHeader(TKSDBDataHeader& Header, std::string& Password);
  // This table's index definitions: slots 0 to the index count and the
  // full-text slot.
  std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS> CurrentIndexDefinitions() const;
  // This table's stop words as a plain list.
  std::vector<std::string> TextStopWordList();
  // Gives Definition this table's options from Header and its full-text
  // parameters (not its encryption, which each caller decides).
  void PutTableOptions(TKSDBTableDefinition& Definition, const TKSDBDataHeader& Header);
  // Nothing while the cursor is closed.
  void GetIndexHeader(TKSDBIndexHeader& Header) const;
  void GetBlobHeader(TKSDBBlobHeader& Header) const;
  static int32_t GetMaxPageSize(const TKSDBTableDefinition& Definition);
  // Result sets: the checked definitions replace the cursor's; expression
  // fields are placed after the stored record.
  void SetFieldMapping(const std::vector<TKSDBFieldDefinition>& NewFieldDefinitions);
  void SetDefaultFieldMapping();
  bool IndexExists(const std::string& NewName) const;
  void CheckTransaction();
  void InternalBackupTable();
  void InternalRestoreTable(TKSDBDatabaseManager* ActualDatabaseManager, const std::string& ActualTableName);
  void InternalBackupIndex(TKSDBDatabaseManager* TempDatabaseManager);
  void InternalRestoreIndex(TKSDBDatabaseManager* TempDatabaseManager, bool RemoveOnly, bool RemoveBackup);

  // --- Altering the structure (cursor_alter.cpp).  The cursor must be
  // closed and exclusive.  Definition is the new structure as for
  // CreateTable: a field that continues an existing one carries that field's
  // number, a new field a number no existing field has, and an existing
  // field whose number is missing is dropped; key fields name these
  // numbers.  NewLastAutoIncID -1 keeps the current value, no stop-word list
  // the current list and an empty character set the current set.  Values
  // that cannot be carried over go to OnDataLost; with Continue false the
  // table stays exactly as it was.  Only the headers are rewritten when no
  // field changes in its stored form and no index changes; only the changed
  // indexes are rebuilt when no field changes; otherwise every record is
  // copied into a new table that then takes the old one's place (the old
  // files stay under the backup extensions unless SuppressBackups).
  void AlterTable(const TKSDBTableDefinition& Definition, bool SuppressBackups, bool SendProgress,
                  bool SendDataLost);

  // --- Table maintenance (cursor_maint.cpp).  Repair, upgrade and optimize
  // need the cursor closed and exclusive and open the table themselves; the
  // log and progress go to OnLog and OnSteppedProgress (OnProgress for
  // optimize).
  // FirstDamage, when given, receives the first kind of damage found as
  // its engine error (table_repair.h), 0 for a sound table.
  bool RepairTable(bool VerifyOnly, bool FixBlobSignatures, bool SendProgress, bool SendLog, bool ForceIndexRebuild,
                   bool RecoverDeletedRecords, uint16_t* FirstDamage = nullptr);
  void UpgradeTable(bool SendProgress, bool SendLog);
  // The records written; an empty name means the primary index.
  int32_t OptimizeTable(const std::string& OptimizeIndexName, bool SuppressBackups, bool SendProgress);
  // Bytes of the BLOB blocks the records' values take and of the free
  // blocks.
  int64_t GetBlobSpaceUsed();
  // Stands on the record SourceCursor (on the same table) stands on; 8710
  // when this cursor's active index does not hold its key.
  void SetToCursor(TKSDBCursor& SourceCursor);

  // --- Import, export, streams and cached updates (cursor_stream.cpp).  The
  // cursor is open.
  int32_t ImportTable(const std::string& FileToImport, char Delimiter,
                      std::vector<const TKSDBFieldDefinition*>& FieldDefinitions, const std::string& DateFormat,
                      const std::string& TimeFormat, char DecSeparator, bool ReadHeaders, bool SendProgress);
  int32_t ExportTable(const std::string& ExportToFile, char Delimiter,
                      const std::vector<const TKSDBFieldDefinition*>& FieldDefinitions, const std::string& DateFormat,
                      const std::string& TimeFormat, char DecSeparator, bool WriteHeaders, bool SendProgress);
  void SaveToStream(std::vector<uint8_t>& DestBuffer, uint8_t Mode, bool SendProgress);
  void LoadFromStream(const uint8_t* SourceBuffer, int64_t SourceBufferSize, uint8_t Mode, bool SendProgress,
                      bool SendErrors);
  TKSDBCursor* GetCachedUpdatesCursor();
  void PopulateCachedUpdates();
  void ApplyCachedUpdatesToCursor(TKSDBCursor* DestCursor, bool SendErrors);
  void CacheError(int32_t RecordNumber, const uint8_t* RecordBuffer, const uint8_t* OldRecordBuffer,
                  const std::exception& E, uint8_t OperationType, bool Retrying, uint8_t& Response);

  // --- Properties.
  TKSDBDatabaseManager* DatabaseManager() const { return FDatabaseManager; }
  TKSDBTableManager* TableManager() const { return FTableManager; }
  TKSDBSessionManager* SessionManager() const;
  TKSDBIndexNavigator& IndexNavigator() const { return *FIndexNavigator; }
  bool IsRemote() const;
  bool IsEncrypted() const;
  bool IsOpen() const { return FIsOpen; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool ResultSet() const { return FResultSet; }
  void SetResultSet(bool Value) { FResultSet = Value; }
  bool SourceTable() const { return FSourceTable; }
  void SetSourceTable(bool Value) { FSourceTable = Value; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool SystemOpen() const { return FSystemOpen; }
  void SetSystemOpen(bool Value) { FSystemOpen = Value; }
  bool CachedUpdates() const { return FCachedUpdates; }
  void SetCachedUpdates(bool Value) { FCachedUpdates = Value; }
  bool Repairing() const { return FRepairing; }
  void SetRepairing(bool Value) { FRepairing = Value; }
  bool AlteringStructure() const { return FAlteringStructure; }
  void SetAlteringStructure(bool Value) { FAlteringStructure = Value; }
  bool SuppressRecordIDs() const { return FSuppressRecordIDs; }
  void SetSuppressRecordIDs(bool Value) { FSuppressRecordIDs = Value; }
  bool SuppressTriggers() const { return FSuppressTriggers; }
  void SetSuppressTriggers(bool Value) { FSuppressTriggers = Value; }
  bool SuppressFieldTrimming() const { return FSuppressFieldTrimming; }
  void SetSuppressFieldTrimming(bool Value) { FSuppressFieldTrimming = Value; }
  bool NoCursorChangeDetection() const { return FNoCursorChangeDetection; }
  void SetNoCursorChangeDetection(bool Value) { FNoCursorChangeDetection = Value; }
  int32_t RecordsToRead() const { return FRecordsToRead; }
  void SetRecordsToRead(int32_t Value) { FRecordsToRead = Value; }
  int32_t ReadAheadRecords() const { return FReadAheadRecords; }
  // Whether the cursor's walk reaches record RecordNumber: every record in
  // an index order or without filters, the filtered set's members otherwise.
  bool WalksRecord(int32_t RecordNumber) const;
  void SetReadAheadRecords(int32_t Value) { FReadAheadRecords = Value; }
  int32_t TotalReadAheads() const { return FTotalReadAheads; }
  int32_t TotalSizeReadAheads() const { return FTotalSizeReadAheads; }
  bool ServerSynched() const { return FServerSynched; }
  bool IsEOF() const;
  bool IsBOF() const;
  bool RangeInEffect() const;
  bool FiltersInEffect() const { return FFiltersInEffect; }
  bool IsPhysicalNavigation() const { return IndexPos() == KSDB_PHYSICAL_ORDER; }
  const uint8_t* CurrentRecord() const { return FCurrentRecord.data(); }
  const uint8_t* LastRecord() const { return FLastRecord.data(); }
  uint16_t RecordSize() const { return FRecordSize; }
  uint16_t FieldCount() const { return FFieldCount; }
  uint16_t PhysicalRecordSize() const;
  uint16_t PhysicalFieldCount() const;
  int32_t BlobFieldCount() const;
  bool HasValidityChecks() const { return FHasValidityChecks; }
  bool HasDefaultValues() const { return FHasDefaultValues; }
  bool HasExpressionFields() const { return FHasExpressionFields; }
  bool HasAutoIncFields() const { return FHasAutoIncFields; }
  int32_t LocaleID() const { return FLocaleID; }
  const uint8_t* CharMap() const { return FCharMap; }
  int32_t LastRecordID() const;
  // A shared cursor writes the new value to the table at once, so that other
  // cursors and processes see it.
  void SetLastRecordID(int32_t Value);
  int32_t LastAutoIncID() const;
  void SetLastAutoIncID(int32_t Value);
  int32_t NextFreeRecordNumber() const;
  void SetNextFreeRecordNumber(int32_t Value);
  int32_t BlobBlockSize() const;
  int32_t IndexPageSize() const;
  int32_t BlobBlockBufferSize() const { return BlobBlockSize() - 18; }
  int32_t IndexPageBufferSize() const { return IndexPageSize() - 13; }
  int64_t DataFileSize() const;
  int64_t IndexFileSize() const;
  int64_t BlobFileSize() const;
  // A remote cursor asks the server (request 451).
  int64_t TableSize() const {
    if (IsRemote()) return const_cast<TKSDBCursor*>(this)->RemoteTableSize();
    return DataFileSize() + IndexFileSize() + BlobFileSize();
  }
  TKSDBHandleObjects& BlobBuffers() { return *FBlobBuffers; }
  double FilterExecutionTime() const { return FCursorFilters->FilterExecutionTime(); }
  TKSDBBaseObject* CallbackRecordObject() const { return FCallbackRecordObject.get(); }
  void SetCallbackRecordObject(std::unique_ptr<TKSDBBaseObject> Value) { FCallbackRecordObject = std::move(Value); }
  TKSDBBaseObject* CacheCallbackRecordObject() const { return FCacheCallbackRecordObject.get(); }
  void SetCacheCallbackRecordObject(std::unique_ptr<TKSDBBaseObject> Value) {
    FCacheCallbackRecordObject = std::move(Value);
  }

  TKSDBSteppedProgressEvent OnSteppedProgress;
  TKSDBLogEvent OnLog;
  TKSDBProgressEvent OnProgress;
  TKSDBDataLostEvent OnDataLost;

  // --- Remote cursors (cursor_remote.cpp): the state a server's replies
  // carry, and the local copy of a reply that holds several records.
  void UnpackCursorInfo();
  // A query result's identity from the statement's reply: FRemoteID, the
  // table name and the exclusive, temporary, result-set and source-table
  // flags.
  void UnpackResultSetInfo();
  // A query result's field definitions from the statement's reply, each
  // expression field with its packed tree (renumbered from servers of 4.05
  // and older), installed by SetFieldMapping.  The cursor owns the trees
  // until it closes.
  void UnpackResultSetFields();
  // A query result after its statement ran again: BLOBs and filters
  // dropped without a request, the read-ahead copy given up, the cursor
  // information read from the statement's reply.
  void RefreshRemoteResult();
  // One item of the local reply copy, exactly Width bytes; past one item.
  // An item reaching past the copied reply is 15002.
  void LocalUnpack(void* Buffer, int32_t Width);
  void LocalSkip();
  int32_t LocalRemainingSize() const;
  const TKSDBRequestHeader& LastRemoteRequestHeader() const { return FLastRequestHeader; }
  int32_t RemoteSequenceNumber() const { return FSequenceNumber; }
  int32_t RemoteRecordNumber() const { return FCurRecordNumber; }

 private:
  // Enters the session's request section, packs the code, the first item
  // (FRemoteID unless FirstItem is given) and PackItems, sends and
  // receives, raises the server's error and lets ReadItems read the reply.
  void RemoteRequest(uint16_t Code, const std::function<void(TKSDBSessionManager&)>& PackItems,
                     const std::function<void(TKSDBSessionManager&)>& ReadItems, const uint32_t* FirstItem = nullptr);
  // False for a callback type this cursor does not serve.
  bool ServeRemoteCallback(TKSDBSessionManager& Session, uint16_t Type);
  void PackRemotePosition(TKSDBSessionManager& Session);
  void RemoteOpenCursor(bool NoRemoteCall);
  // The open items: the static table information (when ReadStatic), the
  // cursor information and the index slot.
  void ReadOpenReply(TKSDBSessionManager& Session, bool ReadStatic);
  void FreeRemoteExpressionTrees();
  // Requests 270, 280 and 290: the position, the record, the flags and
  // (WithBlobs) the changed BLOB buffers; the reply's cursor information.
  void RemoteModify(uint16_t Code, uint8_t* RecordBuffer, const std::vector<uint8_t>& Flags, bool WithBlobs);
  void RemoteAppendRecord(uint8_t* RecordBuffer, bool RefreshFilter);
  void RemoteModifyRecord(uint8_t* RecordBuffer, bool UnlockIt, bool RefreshFilter);
  void RemoteDeleteRecord(uint8_t* RecordBuffer, bool RefreshFilter);
  void RemoteCancelRecord();
  // Request 240: the new record and, for each BLOB field it holds, the
  // server's copy, opened for reading and writing from the same reply.
  uint16_t RemoteCloneCurrentRecord(uint8_t* RecordBuffer);
  // The pessimistic protocol's record of the current record's lock goes.
  void ForgetRemoteRecordLock();
  void RemoteUnlockRecord(int32_t RecordNumber);
  void RemoteLockTable();
  bool RemoteSemaphore(uint16_t Code, int32_t Semaphore);
  void RemoteFlushBuffers(bool ForceFlush, bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                          bool ForceBlobHeader);
  int64_t RemoteTableSize();
  void RemoteGetTextIndexParams();
  void RemoteCloseCursor(uint16_t Code);
  // A remote cursor that is not a result set: request 170, ignoring any
  // failure, and no handle kept.
  void FreeRemoteCursor();
  void RemoteSetTo(uint16_t Code, const int32_t* SequenceNumber);
  void RemoteRefresh();
  bool RemoteSetToBookmark(const uint8_t* BookmarkBuffer, bool NearSet, bool SuppressChangeDetection);
  uint16_t RemoteGetCurrentRecord(uint8_t* RecordBuffer, bool LockIt);
  uint16_t RemoteReadRecord(uint16_t Code, uint8_t* RecordBuffer);
  void LocalUnpackCursorInfo();
  // The cursor information; the bookmark's width, which an open reply
  // states before the index it follows (AnyBookmarkWidth).
  int32_t ReadCursorInfo(TKSDBSessionManager& Session, bool AnyBookmarkWidth);
  void SetUpRemoteBuffers();
  TKSDBCursor(TKSDBDatabaseManager* Owner, bool NoRemoteCall);

  // The start of every reading operation: in strict change detection the
  // table read lock, otherwise the stamp comparison with a refresh on a
  // change.  The guard releases the read lock when the operation ends.
  class TOperationCheck {
   public:
    explicit TOperationCheck(TKSDBCursor& Cursor, bool Skip = false);
    ~TOperationCheck();
    TOperationCheck(const TOperationCheck&) = delete;
    TOperationCheck& operator=(const TOperationCheck&) = delete;

   private:
    TKSDBCursor& FCursor;
    bool FLocked = false;
  };
  void RefreshAfterChange();
  bool LockForPost();
  // Changes a counter of the data header; a shared cursor writes the header
  // at once under the table's write lock.
  void ChangeDataHeader(const std::function<void(TKSDBDataFile&)>& Change);
  // After a post outside a transaction failed before its flush, still under
  // its write lock: its half-made changes leave the cache, which takes the
  // table as it is in the files again.
  void DiscardFailedPost(bool WriteLocked, bool Flushing);
  void DropDamagedFreeChain();
  void FreeSlotsPastHeader();
  // Gives back a record lock that a post took itself (0: it took none).
  void UnlockTakenRecord(int32_t RecordNumber);
  [[noreturn]] void RaiseRemote() const;
  void BuildFieldDefinitions();
  void FreeFieldDefinitions();
  void FreeCachedUpdates();
  // Writes the full-text parameters marked changed (at close).
  void WriteTextIndexParams();
  TKSDBBTree* ActiveTree() const;
  // BLOBs and full text (cursor_blob.cpp, cursor_text.cpp).
  class TBlobHost;
  TKSDBCursorBlobs& Blobs();
  TKSDBTextIndexTree& TextTree();
  TKSDBTextRecordSource TextSource();
  // Hands the combined set and its count to the active tree.
  void SyncTreeFilters();
  // What the filters take from the cursor (cursor_filter.cpp).
  class TFilterHost;
  void MakeFilters();
  // After a filter was dropped or deactivated: the tree and the range follow.
  void AfterFilterLeft();
  // GetCurrentRecord with LockIt: checks the caller's copy and locks.
  void StartEdit(const uint8_t* RecordBuffer);
  void SetFlags(bool AtBOF, bool AtEOF);
  // Physical order.
  void PhysicalSetToFirst(bool Last);
  void PhysicalMoveBy(int32_t Distance);
  // Positions on entry Target of the filter key list with the given flags.
  void FilterKeySeek(int32_t Target, bool AtBOF, bool AtEOF);
  // After the tree was positioned by a search or a bookmark: the filter key
  // list's position follows it, so that the next move steps from there.
  void SyncFilterKeyPos();
  // One step of VerifyCurrentRecord.
  void VerifyStep(bool Forward, int32_t Direction);
  int32_t CurrentPhysicalNumber() const;
  void CalculateExpressionFields(uint8_t* RecordBuffer);
  TKSDBFieldDefinition* FieldDefinitionAt(int32_t FieldNum, bool Physical) const;
  void PutFieldValue(const TKSDBFieldDefinition& Field, uint8_t* RecordBuffer, const void* FieldBuffer,
                     bool BlobEmpty);
  void FireTrigger(uint8_t Kind, int32_t RecordNumber, const uint8_t* RecordBuffer, const uint8_t* OldBuffer);
  uint8_t FireError(uint8_t Kind, int32_t RecordNumber, const uint8_t* RecordBuffer, const std::exception& E);
  void FireLockTrigger(uint8_t Kind, int32_t RecordNumber);
  // Runs Body again while the error hook answers retry; an abort answer
  // ends with the silent abort.
  void WithErrorHook(uint8_t Kind, const uint8_t* RecordBuffer, const std::function<int32_t()>& RecordNumber,
                     const std::function<void()>& Body);
  void AddIndex(const TKSDBIndexDefinition& NewIndexDefinition, bool Primary, bool SuppressKeyViolation);
  // The ways of Locate (cursor_locate.cpp): by an index over all the
  // fields, by the active one over their leading part with the rest checked
  // on each candidate (0 when it leaves the search to the filter), by a
  // filter.
  bool LocateByIndex(int32_t Slot, int32_t NumberOfFields, const uint8_t* RecordBuffer, int32_t LastPartialLength);
  int LocateByLeadingIndex(int32_t LeadingFields, int32_t NumberOfFields, const uint16_t* Fields,
                           const uint8_t* RecordBuffer);
  bool LocateByFilter(int32_t NumberOfFields, const uint16_t* Fields, const uint8_t* RecordBuffer,
                      bool IsCaseInsensitive, int32_t LastPartialLength);
  // Takes a live record out of the table: its keys from each index HoldsKey
  // names, its full-text words when TextHoldsWords, its BLOBs and its slot.
  void DropRecord(int32_t RecordNumber, const uint8_t* RecordBuffer, const std::function<bool(int32_t)>& HoldsKey,
                  bool TextHoldsWords);
  // Records (numbers and images) that break a unique index while indexes
  // are built.  They are only noted during the build and dropped once it has
  // finished without being abandoned, so that the saved index file alone is
  // the way back.
  using TViolatingRecords = std::vector<std::pair<int32_t, std::vector<uint8_t>>>;
  // Drops them and flushes the table, all or nothing: when a drop or the
  // flush fails, the table is put back as it was before the build.
  void DropViolatingRecords(const TViolatingRecords& Records, const std::function<bool(int32_t)>& HoldsKey,
                            bool TextHoldsWords);
  // Puts the index file saved before an index build back, with the cached
  // index pages, definitions and full-text parameters dropped.
  void PutBackIndexFile();
  // Altering (cursor_alter.cpp).
  static bool FieldDefinitionChanged(const TKSDBFieldDefinition& Old, const TKSDBFieldDefinition& New);
  bool IndexDefinitionChanged(const TKSDBIndexDefinition& Old, const TKSDBIndexDefinition& New,
                              const std::vector<TKSDBFieldDefinition>& NewFields) const;
  bool TextParamsDiffer(const TKSDBTableDefinition& Definition);
  void RestructureTable(const TKSDBTableDefinition& Definition, bool SuppressBackups);
  // Copies every record into Target; Continue false when the handler
  // abandoned the alteration.
  void CopyAlteredRecords(TKSDBCursor& Target, const std::vector<TKSDBFieldDefinition>& NewFields, bool& Continue);
  void RenumberFields();
  void RebuildAlteredIndexes(const TKSDBTableDefinition& Definition, bool SuppressBackups);
  void WriteAlteredHeaders(const TKSDBTableDefinition& Definition);
  void DoProgress(uint16_t Percent);
  void DoDataLost(uint8_t Cause, const std::string& ContextInfo, bool& Continue, bool& StopAsking);
  void DoSteppedProgress(const std::string& Step, uint16_t PercentDone);
  void DoLog(const std::string& LogMessage);
  // The records of CopyTable.
  void CopyRecords(TKSDBCursor& Target, bool SendProgress);
  void PlaceExpressionFields();

  // Identity and shared state.
  TKSDBDatabaseManager* FDatabaseManager;
  TKSDBTableManager* FTableManager = nullptr;
  int32_t FRemoteID = 0;
  // The expression trees of a remote query result's fields.
  std::vector<TKSDBExprToken*> FRemoteExpressionTrees;
  std::string FTableName;
  std::string FErrorTableName;
  int32_t FLastDataUpdateStamp = 0;
  int32_t FLastIndexUpdateStamp = 0;
  int32_t FLastBlobUpdateStamp = 0;
  bool FLastBlobStampKnown = true;  // the table's BLOB header was read when it was taken

  // Open state and flags.
  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FResultSet = false;
  bool FSourceTable = false;
  bool FTemporary = false;
  bool FSystemOpen = false;
  bool FCachedUpdates = false;
  bool FRepairing = false;
  bool FAlteringStructure = false;
  bool FSuppressRecordIDs = false;
  bool FSuppressTriggers = false;
  bool FSuppressFieldTrimming = false;

  // Record buffers, FRecordSize bytes each.
  std::vector<uint8_t> FCurrentRecord;
  std::vector<uint8_t> FLastRecord;
  std::vector<uint8_t> FScratchRecord;
  std::vector<uint8_t> FHashRecord;

  // Position and active index: the index navigator's active tree holds the
  // page copy, key counter, sequence number, descent path, key properties
  // and, in index order, BOF and EOF.  Physical order keeps its own.
  std::unique_ptr<TKSDBIndexNavigator> FIndexNavigator;
  int32_t FCurRecordNumber = 0;
  bool FEOF = false;
  bool FBOF = false;

  // Range and filters: the range keys and ordinals live in the active tree;
  // the combined set and the range set in FRecordSet.
  std::unique_ptr<TKSDBRecordSet> FRecordSet;
  // Whether FRecordSet is as made, untouched since: an open takes it as it
  // is.  A cursor closed on its way to being freed makes none.
  bool FRecordSetFresh = false;
  bool FDestroying = false;
  std::unique_ptr<TFilterHost> FFilterHost;
  std::unique_ptr<TKSDBCursorFilters> FCursorFilters;
  bool FFiltersInEffect = false;

  // BLOBs, fields, locale.
  std::unique_ptr<TKSDBHandleObjects> FBlobBuffers;
  std::unique_ptr<TBlobHost> FBlobHost;
  std::unique_ptr<TKSDBCursorBlobs> FBlobs;
  std::unique_ptr<TKSDBTextIndexTree> FTextTree;
  TKSDBIndexFile* FTextTreeFile = nullptr;
  // 1-based in the Part's terms: FFieldDefinitions[i - 1] is field i.
  std::vector<std::unique_ptr<TKSDBFieldDefinition>> FFieldDefinitions;
  int32_t FLocaleID = 0;
  const uint8_t* FCharMap = nullptr;
  uint16_t FFieldCount = 0;
  uint16_t FRecordSize = 0;
  bool FHasValidityChecks = false;
  bool FHasDefaultValues = false;
  bool FHasExpressionFields = false;
  bool FHasAutoIncFields = false;
  bool FCalculatingFields = false;

  // Remote state (kept for the remote client; unused locally).
  std::array<uint8_t, KSDB_MAX_KEY_SIZE> FBookmarkBuffer{};
  int32_t FRecordCount = 0;
  int32_t FSequenceNumber = 0;
  // The index slot the server's cursor walks (KSDB_PHYSICAL_ORDER: none).
  int32_t FRemoteIndexPos = 0;
  TKSDBRequestHeader FLastRequestHeader{};
  std::vector<uint8_t> FLocalReceiveBuffer;
  TKSDBReplyHeader FLocalReplyHeader{};
  int32_t FLocalUnpackPos = 0;
  bool FServerSynched = false;

  // Full-text parameters.
  std::unique_ptr<TKSDBLocaleStringList> FTextStopWords;
  TKSDBTextCharSet FTextSpaceChars{};
  TKSDBTextCharSet FTextIncludeChars{};
  bool FTextParamsDirty = false;
  bool FTextParamsRead = false;

  // Read-ahead.
  int32_t FRecordsToRead = 1;
  int32_t FReadAheadRecords = 1;
  int32_t FReadAheadBlocks = 1;
  int32_t FTotalReadAheads = 0;
  int32_t FTotalSizeReadAheads = 0;

  // Verification, callbacks, cached updates.
  std::unique_ptr<TKSDBSparseBitmap> FRecordIDBitmap;
  std::unique_ptr<TKSDBSparseBitmap> FBlockOffsetBitmap;
  std::unique_ptr<TKSDBBaseObject> FCallbackRecordObject;
  TKSDBSessionManager* FCacheSessionManager = nullptr;    // seam: cached updates
  TKSDBDatabaseManager* FCacheDatabaseManager = nullptr;  // seam: cached updates
  TKSDBCursor* FCacheCursor = nullptr;                    // seam: cached updates
 public:
  TKSDBCacheErrorEvent OnCacheError;

 private:
  std::unique_ptr<TKSDBBaseObject> FCacheCallbackRecordObject;
  bool FNoCursorChangeDetection = false;

  // The ID SetRecordID gave the record being appended.
  int32_t FPendingRecordID = 0;
  // Nesting of operations: only the outermost runs the change check.
  int32_t FOperationDepth = 0;
  // Nesting of BeginReadOperation; while above 0 the read lock stays.
  int32_t FReadOperationDepth = 0;
  // No operation has run yet inside the read operation.
  bool FReadOperationFresh = false;
  // The change check of this operation moved the cursor onto the record
  // after one that another process changed (RefreshAfterChange).
  bool FRepositionedAhead = false;
  // The key that RepositionCurrentRecord seeks, kept so that every post does
  // not allocate one; a reposition nested in another's search takes its own.
  std::vector<uint8_t> FRepositionKey;
  bool FRepositioning = false;
  // Opened in index order and not yet positioned: the cursor stands before
  // the first record, and the open's positioning (which builds the active
  // tree and reads its first page and record) waits for the first operation
  // that looks at the position, the trees or the current record.  Many
  // cursors are opened and closed without one.
  bool FBeginPending = false;
  // Positions a cursor whose open left its positioning pending, as the open
  // would have; nothing otherwise.  Operations call it before they look at
  // the position.
  void ResolvePendingBegin() {
    if (FBeginPending) ResolveBegin();
  }
  void ResolveBegin();

  friend class TOperationCheck;
};

// What the cursor's BLOB operations take from it (cursor_blob.cpp).
class TKSDBCursor::TBlobHost : public TKSDBBlobHost {
 public:
  explicit TBlobHost(TKSDBCursor& Cursor) : FCursor(Cursor) {}
  bool IsRemote() const override;
  std::string TableName() const override;
  std::string DatabaseName() const override;
  TKSDBCursor* CacheCursor() override { return &FCursor; }
  TKSDBBlobFile& BlobFile() override;
  std::vector<const TKSDBFieldDefinition*> BlobFields(bool UsePhysicalFields) override;
  const TKSDBFieldDefinition* FieldDefinition(uint16_t FieldNum, bool UsePhysicalFields) override;
  void BeginBlobOperation() override;
  void EndBlobOperation() override;
  bool RecheckTable() override;
  void HoldTable() override;
  bool ReadRecord(int32_t RecordNumber, std::vector<uint8_t>& Record) override;
  int32_t GetNextBlobSignature() override;
  bool IsTextIndexField(const TKSDBFieldDefinition& Field) override;
  void RemoteBlobRequest(uint16_t Code, const std::function<void(TKSDBSessionManager&)>& PackItems,
                         const std::function<void(TKSDBSessionManager&)>& ReadItems) override;
  TKSDBSessionManager& RemoteSession() override;
  int32_t RemoteRecordSize() override;

 private:
  // One BLOB operation: its change check, and whether it holds the table's
  // read lock of its own (HoldTable).
  struct TOperation {
    std::unique_ptr<TOperationCheck> Check;
    bool Held = false;
  };
  TKSDBCursor& FCursor;
  std::vector<TOperation> FOperations;
};

// What the cursor's filters take from it (cursor_filter.cpp).
class TKSDBCursor::TFilterHost : public TKSDBFilterHost {
 public:
  explicit TFilterHost(TKSDBCursor& Cursor) : FCursor(Cursor) {}
  TKSDBCursor* FilterCursor() override;
  bool FilterIsRemote() const override;
  std::string FilterRemoteLocation() const override;
  std::string FilterTableName() const override;
  std::string FilterDatabaseName() const override;
  int32_t FilterLocaleID() const override;
  int32_t PhysicalRecordsUsed() override;
  int32_t TableRecordCount() override;
  int32_t PhysicalRecordSize() override;
  TKSDBIndexNavigator& FilterNavigator() override;
  bool FilterPhysicalOrder() override;
  TKSDBRecordSet& FilterRecordSet() override;
  const TKSDBFieldDefinition* FilterFieldByName(const std::string& Name) override;
  const TKSDBFieldDefinition* FilterFieldByNumber(uint16_t FieldNum) override;
  bool ReadFilterRecord(int32_t RecordNumber, uint8_t* Buffer) override;
  std::string ReadFilterBlob(const uint8_t* Record, const TKSDBFieldDefinition& Field) override;
  void VisitFilterRecords(int32_t First, int32_t Count,
                          const std::function<void(int32_t, const uint8_t*)>& Visit) override;
  int32_t FilterReadAhead() override;
  void BeginFilterOperation() override;
  void EndFilterOperation() override;
  void ReadUnlockTable() override;
  bool StrictChangeDetection() const override;
  void RepositionAfterFilters() override;
  bool IsTextIndexField(uint16_t FieldNum) override;
  void BuildTextSearchSet(TKSDBSparseBitmap& Set, uint16_t FieldNum, const std::string& SearchText,
                          const std::string& FieldName) override;
  int32_t GetTextSearchOptimizationCount(uint16_t FieldNum, const std::string& FieldName,
                                         const std::string& SearchText) override;

 private:
  TKSDBCursor& FCursor;
};

// The value of a BLOB field of a record image, read whole through the
// cursor's BLOB operations.
std::vector<uint8_t> KSDBReadBlobValue(TKSDBCursor& Cursor, const TKSDBFieldDefinition& Field,
                                       const uint8_t* Record);
// Opens the field's BLOB in the record buffer and gives it Bytes; the
// append or modify that follows writes it.
void KSDBWriteBlobValue(TKSDBCursor& Cursor, const TKSDBFieldDefinition& Field, uint8_t* Record,
                        const uint8_t* Bytes, int32_t Length);

}  // namespace ksdb
