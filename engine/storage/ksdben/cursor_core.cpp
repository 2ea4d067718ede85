// The cursor's life cycle, change detection, properties and the record-slot
// and BLOB-block services of the other cursor sources.
#include <algorithm>
#include <cstring>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdblb/text_files.h"

namespace ksdb {

// ---------------------------------------------------------------------------
// Life cycle

TKSDBCursor::TKSDBCursor(TKSDBDatabaseManager* Owner, bool /*NoRemoteCall*/) : FDatabaseManager(Owner) {
  FRecordsToRead = 1;
  FReadAheadRecords = 1;
  FRecordSet = std::make_unique<TKSDBRecordSet>();
  FRecordSetFresh = true;
  FRecordIDBitmap = std::make_unique<TKSDBSparseBitmap>(false);
  FBlockOffsetBitmap = std::make_unique<TKSDBSparseBitmap>(false);
  MakeFilters();
  FTextStopWords = std::make_unique<TKSDBLocaleStringList>();
  FBlobBuffers = std::make_unique<TKSDBHandleObjects>(KSDB_BLOB_HANDLES, false);
  FServerSynched = true;
}

TKSDBCursor* TKSDBCursor::Create(TKSDBDatabaseManager* Owner, bool NoRemoteCall) {
  if (Owner == nullptr) throw std::invalid_argument("a cursor needs its database");
  // Asking a server for a cursor identifier is the remote client's work.
  std::unique_ptr<TKSDBCursor> cursor(new TKSDBCursor(Owner, NoRemoteCall));
  if (Owner->IsRemote() && !NoRemoteCall) {
    const uint32_t database = Owner->RemoteID();
    cursor->RemoteRequest(
        REQUEST_CREATECURSOR, nullptr,
        [&](TKSDBSessionManager& s) { s.UnpackExact(&cursor->FRemoteID, 4); }, &database);
  }
  TKSDBCursor* result = cursor.get();
  Owner->AddCursor(std::move(cursor));
  return result;
}

void TKSDBCursor::Destroy() {
  // The database hands over its ownership; while it frees itself it keeps
  // it and frees the cursor on its own.
  std::unique_ptr<TKSDBDatabaseClient> owned = FDatabaseManager->RemoveCursor(this);
  // A cursor freed here only has to close (which may raise); one the
  // database goes on holding is left as a new one.
  if (owned == nullptr) {
    Reset();
    return;
  }
  FDestroying = true;
  CloseCursor(true);
  // The server's handle goes now, not at logout.
  FreeRemoteCursor();
}

void TKSDBCursor::FreeRemoteCursor() {
  if (FRemoteID == 0 || FResultSet || !IsRemote()) return;
  RemoteCloseCursor(REQUEST_FREECURSOR);
  FRemoteID = 0;
}

TKSDBCursor::~TKSDBCursor() {
  try {
    CloseCursor(true);
  } catch (...) {
    // A destructor cannot report; the table manager stays consistent.
  }
}

void TKSDBCursor::Reset() {
  CloseCursor(true);
  FreeRemoteCursor();
  FRecordSet = std::make_unique<TKSDBRecordSet>();
  FRecordSetFresh = true;
  FRecordIDBitmap->ClearBits();
  FBlockOffsetBitmap->ClearBits();
}

void TKSDBCursor::RaiseRemote() const { KSDBRaiseRemoteNotAvailable(ProperDatabaseName()); }

void TKSDBCursor::SetTableName(const std::string& Value) {
  CheckNotOpen();
  if (Value == FTableName) return;
  std::string name = KSDBExtractTableName(Value, KSDBGetEngineManager()->DataExtension());
  if (name.size() > 60) name.resize(60);
  FTableName = name;
}

void TKSDBCursor::SetErrorTableName(const std::string& Value) {
  if (Value == FErrorTableName) return;
  std::string name = KSDBExtractTableName(Value, KSDBGetEngineManager()->DataExtension());
  if (name.size() > 60) name.resize(60);
  FErrorTableName = name;
}

std::string TKSDBCursor::GetProperTableName() const {
  return FErrorTableName.empty() ? FTableName : FErrorTableName;
}

std::string TKSDBCursor::ProperDatabaseName() const { return FDatabaseManager->ProperDatabaseName(); }

void TKSDBCursor::RaiseError(uint16_t ErrorCode, const std::string& FieldName, const std::string& IndexName) const {
  KSDBRaiseError(ErrorCode, {.DatabaseName = ProperDatabaseName(),
                             .TableName = GetProperTableName(),
                             .FieldName = FieldName,
                             .IndexName = IndexName});
}

void TKSDBCursor::CheckError(uint16_t ErrorCode, const std::string& ErrorMsg) const {
  if (ErrorCode == 0) return;
  KSDBRaiseError(ErrorCode, {.DatabaseName = ProperDatabaseName(),
                             .TableName = GetProperTableName(),
                             .Message = ErrorMsg});
}

void TKSDBCursor::CheckExclusive() const {
  if (!FExclusive) RaiseError(KSDB_NEEDEXCLACCESS);
}

void TKSDBCursor::CheckNotReadOnly() const {
  if (FReadOnly && FDatabaseManager != nullptr) FDatabaseManager->CheckLockFileAccess(ProperTableName(), true);
  if (FReadOnly) RaiseError(KSDB_OSEACCES);
}

void TKSDBCursor::CheckNotOpen() const {
  if (FIsOpen) RaiseError(KSDB_TABLEOPEN);
}

void TKSDBCursor::BuildFieldDefinitions() {
  TKSDBDataFile& data = FTableManager->DataFile();
  FFieldDefinitions.clear();
  FFieldDefinitions.reserve(FFieldCount);
  FHasAutoIncFields = FHasValidityChecks = FHasDefaultValues = FHasExpressionFields = false;
  for (int32_t pos = 1; pos <= FFieldCount; ++pos) {
    const TKSDBFieldDefinition* stored = data.GetFieldDefinitionByPos(pos);
    if (stored == nullptr) RaiseError(KSDB_HEADERCORRUPT);
    auto copy = std::make_unique<TKSDBFieldDefinition>(*stored);
    if (!FResultSet) {
      copy->OriginFieldNum = copy->FieldNum;
      std::string origin = FTableName + "." + copy->FieldName;
      if (origin.size() > 100) origin.resize(100);
      copy->FieldOrigin = origin;
      std::string database = FDatabaseManager->Directory();
      if (database.size() > 100) database.resize(100);
      copy->FieldDatabaseOrigin = database;
    } else if (!FSourceTable) {
      copy->OriginFieldNum = copy->FieldNum;
    }
    if (copy->DataType == KSDB_TYPE_INTEGER && copy->SubType == KSDB_SUBTYPE_AUTOINC) FHasAutoIncFields = true;
    if (copy->Required || !copy->Minimum.empty() || !copy->Maximum.empty()) FHasValidityChecks = true;
    if (!copy->Default.empty()) FHasDefaultValues = true;
    FFieldDefinitions.push_back(std::move(copy));
  }
}

void TKSDBCursor::FreeFieldDefinitions() { FFieldDefinitions.clear(); }

void TKSDBCursor::OpenCursor(bool NoRemoteCall, bool InitializeOnly) {
  if (FIsOpen) return;
  if (IsRemote()) {
    RemoteOpenCursor(NoRemoteCall);
    return;
  }
  FFieldDefinitions.clear();
  if (!InitializeOnly) {
    FTableManager = FDatabaseManager->OpenTable(FTableName, FErrorTableName, FExclusive, FTemporary, FResultSet,
                                                FSourceTable, FSystemOpen, !(FRepairing || FAlteringStructure));
  }
  if (FTableManager == nullptr) RaiseError(KSDB_OSENOENT);
  FIsOpen = true;
  try {
    if (FTableManager->ReadOnly()) FReadOnly = true;
    FMarkedReadOnly = FTableManager->MarkedReadOnly();
    if (FMarkedReadOnly) FReadOnly = true;
    TKSDBDataFile& data = FTableManager->DataFile();
    FLocaleID = data.LocaleID();
    FCharMap = FLocaleID == 0 ? nullptr : KSDBGetEngineManager()->GetLocaleCharMap(FLocaleID).data();
    FFieldCount = static_cast<uint16_t>(data.FieldCount());
    FRecordSize = static_cast<uint16_t>(data.Header().RecordLength);
    SynchLastUpdateStamps();
    BuildFieldDefinitions();
    FCurrentRecord.assign(FRecordSize, 0);
    FLastRecord.assign(FRecordSize, 0);
    FScratchRecord.assign(FRecordSize, 0);
    FHashRecord.assign(FRecordSize, 0);
    FIndexNavigator = std::make_unique<TKSDBIndexNavigator>(&data, &FTableManager->IndexFile(), this, FCharMap,
                                                            FRecordSize);
    if (!FRecordSetFresh) FRecordSet = std::make_unique<TKSDBRecordSet>();
    FRecordSetFresh = false;
    FCurRecordNumber = 0;
    FBOF = FEOF = false;
    if (FTableManager->MissingIndex()) RebuildPrimaryIndex();
    if (FRepairing) return;
    if (!FSourceTable) {
      // In index order the navigator already stands on the primary index;
      // the positioning waits for the first use (ResolveBegin).
      FBeginPending = true;
      return;
    }
    SelectIndex(KSDB_PHYSICAL_ORDER);
    UpdateFiltersInEffect();
    RefreshRangeAndFilters();
    SetToBegin();
  } catch (...) {
    try {
      CloseCursor(true);
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
}

void TKSDBCursor::FreeCachedUpdates() {
  // The cache cursor, the in-memory database it lives in and the private
  // session of both (cursor_stream.cpp makes them).
  if (FCacheCursor != nullptr) {
    TKSDBCursor* cache = FCacheCursor;
    FCacheCursor = nullptr;
    try {
      cache->CloseCursor();
    } catch (const std::exception&) {
    }
    cache->Destroy();
  }
  if (FCacheDatabaseManager != nullptr && FCacheSessionManager != nullptr)
    FCacheSessionManager->CloseDatabase(FCacheDatabaseManager);
  FCacheDatabaseManager = nullptr;
  if (FCacheSessionManager != nullptr) KSDBGetEngineManager()->CloseSession(FCacheSessionManager);
  FCacheSessionManager = nullptr;
}

void TKSDBCursor::CloseCursor(bool FreeIfTemporary) {
  if (!FIsOpen) return;
  if (!FResultSet && FRemoteID != 0 && IsRemote()) RemoteCloseCursor(REQUEST_CLOSECURSOR);
  // A cursor closed before its first use is never positioned, and holds no
  // filters (adding one positions it).
  const bool unused = std::exchange(FBeginPending, false);
  FreeCachedUpdates();
  struct TFinish {
    TKSDBCursor& C;
    ~TFinish() {
      C.FLocaleID = 0;
      C.FCharMap = nullptr;
      C.FreeFieldDefinitions();
      C.FreeRemoteExpressionTrees();
      C.FFieldCount = C.FRecordSize = 0;
      C.FHasValidityChecks = C.FHasDefaultValues = C.FHasExpressionFields = C.FHasAutoIncFields = false;
      C.OnSteppedProgress = nullptr;
      C.OnLog = nullptr;
      C.OnProgress = nullptr;
      C.OnDataLost = nullptr;
      C.FIsOpen = false;
    }
  } finish{*this};
  std::exception_ptr failure;
  try {
    FreeAllBlobs(true, true);
    if (!unused) FreeAllFilters();
    FFiltersInEffect = false;
    if (FTextParamsDirty && FTableManager != nullptr) WriteTextIndexParams();
  } catch (...) {
    failure = std::current_exception();
  }
  FTextParamsDirty = false;
  FTextTree.reset();
  FTextTreeFile = nullptr;
  FIndexNavigator.reset();
  if (FDestroying) {
    FRecordSet.reset();
  } else {
    FRecordSet = std::make_unique<TKSDBRecordSet>();
  }
  FRecordSetFresh = !FDestroying;
  FCurrentRecord.clear();
  FLastRecord.clear();
  FScratchRecord.clear();
  FHashRecord.clear();
  FCurRecordNumber = 0;
  FBOF = FEOF = false;
  FCallbackRecordObject.reset();
  FCacheCallbackRecordObject.reset();
  if (FTableManager != nullptr) {
    TKSDBTableManager* table = FTableManager;
    FTableManager = nullptr;
    FDatabaseManager->CloseTable(table, FreeIfTemporary, FResultSet, FSourceTable, FSystemOpen);
  }
  if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------
// Change detection

bool TKSDBCursor::PerformChangeDetection() const {
  if (FTableManager == nullptr || FExclusive || FMarkedReadOnly) return false;
  // A BLOB header read after this cursor last looked tells nothing by
  // itself: every change of the BLOB file also moves the data header's stamp.
  return FTableManager->LastDataUpdateStamp() != FLastDataUpdateStamp ||
         FTableManager->LastIndexUpdateStamp() != FLastIndexUpdateStamp ||
         (FLastBlobStampKnown && FTableManager->BlobStampKnown() &&
          FTableManager->LastBlobUpdateStamp() != FLastBlobUpdateStamp);
}

void TKSDBCursor::ReadUnreadHeaders() {
  if (FTableManager != nullptr && FTableManager->ReadUnreadHeaders()) RefreshAfterChange();
}

void TKSDBCursor::SynchLastUpdateStamps() {
  if (FTableManager == nullptr) return;
  FLastDataUpdateStamp = FTableManager->LastDataUpdateStamp();
  FLastIndexUpdateStamp = FTableManager->LastIndexUpdateStamp();
  FLastBlobUpdateStamp = FTableManager->LastBlobUpdateStamp();
  FLastBlobStampKnown = FTableManager->BlobStampKnown();
}

void TKSDBCursor::RefreshAfterChange() {
  SynchLastUpdateStamps();
  // The pending positioning reads the table as it is then.
  if (FBeginPending) return;
  RefreshRangeAndFilters();
  const bool onRecord = !IsBOF() && !IsEOF();
  const bool physical = ActiveTree() == nullptr;
  const int32_t id = GetRecordID(FCurrentRecord.data());
  const int32_t number = FCurRecordNumber;
  RepositionCurrentRecord();
  // Another process changed the key of the record the cursor stood on, or
  // took it away: the cursor now stands on the record after it, which the
  // next forward read must return rather than step over.  In index order
  // that is the record after its key; in physical order a record in a later
  // slot, or another record given the same slot.  A physical cursor that
  // found nothing after it and went back to an earlier record is not ahead.
  const bool other = GetRecordID(FCurrentRecord.data()) != id;
  const bool ahead = physical ? FCurRecordNumber > number || (FCurRecordNumber == number && other) : other;
  FRepositionedAhead = onRecord && !IsBOF() && !IsEOF() && ahead;
}

void TKSDBCursor::ForceRefresh() {
  if (IsRemote()) RaiseRemote();
  if (!FIsOpen) return;
  RefreshAfterChange();
}

void TKSDBCursor::Refresh() {
  if (!FIsOpen) return;
  if (IsRemote()) return RemoteRefresh();
  ReadLockTable();
  ReadUnlockTable();
}

bool TKSDBCursor::ReadLockTable() {
  // The server locks for a remote cursor.
  if (IsRemote()) return false;
  // Positioned before the caller holds the lock: the positioning's own
  // operation would give it back at its end.
  if (FOperationDepth == 0) ResolvePendingBegin();
  if (FTableManager == nullptr || FExclusive || FMarkedReadOnly) return false;
  const bool changed = FTableManager->ReadLockTable();
  // An active callback filter may answer differently each time: its set is
  // rebuilt at every read lock, as after a change of the table.
  if (changed || PerformChangeDetection() || FCursorFilters->HasActiveCallbackFilter()) {
    try {
      RefreshAfterChange();
    } catch (...) {
      FTableManager->ReadUnlockTable();
      throw;
    }
  }
  return changed;
}

void TKSDBCursor::ReadUnlockTable() {
  if (FTableManager == nullptr || FExclusive || FMarkedReadOnly) return;
  // A read operation that spans this one gives the lock back at its end.
  if (FReadOperationDepth > 0) return;
  FTableManager->ReadUnlockTable();
}

void TKSDBCursor::BeginReadOperation() {
  if (IsRemote()) return;
  if (FOperationDepth == 0) ResolvePendingBegin();
  if (FReadOperationDepth++ > 0) return;
  // Counted as an operation, so that a cache miss keeps any lock it takes.
  ++FOperationDepth;
  FRepositionedAhead = false;
  FReadOperationFresh = false;
  try {
    if (FIsOpen) ReadUnreadHeaders();
    if (FIsOpen) ReadLockTable();
    FReadOperationFresh = true;
  } catch (...) {
    // ReadLockTable gives back its own lock when its refresh fails.
    --FReadOperationDepth;
    --FOperationDepth;
    throw;
  }
}

void TKSDBCursor::EndReadOperation() noexcept {
  if (FReadOperationDepth == 0 || --FReadOperationDepth > 0) return;
  if (FOperationDepth > 0) --FOperationDepth;
  if (FOperationDepth > 0 || FTableManager == nullptr || FExclusive || FMarkedReadOnly) return;
  try {
    FTableManager->ReadUnlockTable();
  } catch (...) {
    // The read itself is over; a lock that cannot be given back is the
    // lock file's failure, met again at the next lock.
  }
}

bool TKSDBCursor::WriteLockTable() {
  if (IsRemote()) return false;
  if (FOperationDepth == 0) ResolvePendingBegin();
  if (FTableManager == nullptr || FExclusive || FMarkedReadOnly) return false;
  const bool changed = FTableManager->WriteLockTable();
  if (changed || PerformChangeDetection()) {
    try {
      RefreshAfterChange();
    } catch (...) {
      FTableManager->WriteUnlockTable();
      throw;
    }
  }
  return changed;
}

void TKSDBCursor::WriteUnlockTable() {
  if (FTableManager == nullptr || FExclusive || FMarkedReadOnly) return;
  FTableManager->WriteUnlockTable();
}

TKSDBCursor::TOperationCheck::TOperationCheck(TKSDBCursor& Cursor, bool Skip) : FCursor(Cursor) {
  if (Cursor.FOperationDepth == 0) Cursor.ResolvePendingBegin();
  if (Cursor.FOperationDepth++ > 0) {
    // Directly inside a read operation the first operation takes the
    // step-over that the read operation's change check may have left, as
    // if its own check had found the change; each later one starts without.
    if (Cursor.FReadOperationDepth > 0 && Cursor.FOperationDepth == 2 && !std::exchange(Cursor.FReadOperationFresh, false)) {
      Cursor.FRepositionedAhead = false;
    }
    return;
  }
  Cursor.FRepositionedAhead = false;
  if (Skip || Cursor.FTableManager == nullptr) return;
  try {
    Cursor.ReadUnreadHeaders();
    if (Cursor.SessionManager()->StrictChangeDetection()) {
      FLocked = true;
      Cursor.ReadLockTable();
    } else if (!Cursor.FNoCursorChangeDetection && Cursor.PerformChangeDetection()) {
      Cursor.RefreshAfterChange();
    }
  } catch (...) {
    // ReadLockTable releases its own lock when its refresh fails.
    --Cursor.FOperationDepth;
    throw;
  }
}

TKSDBCursor::TOperationCheck::~TOperationCheck() {
  if (--FCursor.FOperationDepth > 0) return;
  if (FLocked) {
    FCursor.ReadUnlockTable();
  } else if (FCursor.FTableManager != nullptr) {
    try {
      FCursor.FTableManager->ReleaseDetectionLock(&FCursor);
    } catch (...) {
      // An operation that fails already reports its own error; one that
      // succeeded still holds what it read.
    }
  }
}

// ---------------------------------------------------------------------------
// Properties

TKSDBSessionManager* TKSDBCursor::SessionManager() const { return FDatabaseManager->SessionManager(); }
bool TKSDBCursor::IsRemote() const { return SessionManager()->IsRemote(); }
bool TKSDBCursor::IsEncrypted() const { return SessionManager()->IsEncrypted(); }

bool TKSDBCursor::InTransaction() const { return FTableManager != nullptr && FTableManager->InTransaction(); }

uint16_t TKSDBCursor::PhysicalRecordSize() const {
  return FTableManager == nullptr ? 0 : static_cast<uint16_t>(FTableManager->DataFile().Header().RecordLength);
}
uint16_t TKSDBCursor::PhysicalFieldCount() const {
  return FTableManager == nullptr ? 0 : static_cast<uint16_t>(FTableManager->DataFile().FieldCount());
}
int32_t TKSDBCursor::BlobFieldCount() const {
  return FTableManager == nullptr ? 0 : FTableManager->BlobFieldCount();
}
int32_t TKSDBCursor::LastRecordID() const {
  return FTableManager == nullptr ? 0 : FTableManager->DataFile().GetLastRecordID();
}
void TKSDBCursor::SetLastRecordID(int32_t Value) {
  ChangeDataHeader([Value](TKSDBDataFile& data) { data.SetLastRecordID(Value); });
}
int32_t TKSDBCursor::LastAutoIncID() const {
  return FTableManager == nullptr ? 0 : FTableManager->DataFile().GetLastAutoIncID();
}
void TKSDBCursor::SetLastAutoIncID(int32_t Value) {
  ChangeDataHeader([Value](TKSDBDataFile& data) { data.SetLastAutoIncID(Value); });
}

void TKSDBCursor::ChangeDataHeader(const std::function<void(TKSDBDataFile&)>& Change) {
  if (FTableManager == nullptr) return;
  if (FExclusive) {
    // Nobody else reads the header meanwhile; it is written when the table
    // is flushed or closed.
    Change(FTableManager->DataFile());
    return;
  }
  // A shared table's header is read anew by every change detection: the
  // value is written at once, under the write lock, as a post writes it.
  CheckNotReadOnly();
  const bool writeLocked = LockForPost();
  try {
    Change(FTableManager->DataFile());
    FlushBuffers(false, false, true, false, false);
  } catch (...) {
    if (writeLocked) WriteUnlockTable();
    throw;
  }
  if (writeLocked) WriteUnlockTable();
}
int32_t TKSDBCursor::NextFreeRecordNumber() const {
  return FTableManager == nullptr ? 0 : FTableManager->DataFile().GetNextFreeRecordNumber();
}
void TKSDBCursor::SetNextFreeRecordNumber(int32_t Value) {
  if (FTableManager != nullptr) FTableManager->DataFile().SetNextFreeRecordNumber(Value);
}
int32_t TKSDBCursor::BlobBlockSize() const {
  return FTableManager == nullptr ? 0 : FTableManager->DataFile().BlobBlockSize();
}
int32_t TKSDBCursor::IndexPageSize() const {
  return FTableManager == nullptr ? 0 : FTableManager->DataFile().IndexPageSize();
}
int64_t TKSDBCursor::DataFileSize() const { return FTableManager == nullptr ? 0 : FTableManager->DataFileSize(); }
int64_t TKSDBCursor::IndexFileSize() const { return FTableManager == nullptr ? 0 : FTableManager->IndexFileSize(); }
int64_t TKSDBCursor::BlobFileSize() const { return FTableManager == nullptr ? 0 : FTableManager->BlobFileSize(); }

int32_t TKSDBCursor::PhysicalRecordsUsed() const {
  return FTableManager == nullptr ? 0 : FTableManager->DataFile().IOBlocksUsed();
}

// ---------------------------------------------------------------------------
// Record slots

bool TKSDBCursor::GetRecord(int32_t RecordNumber, int32_t Direction, TKSDBRecord*& Record) {
  TKSDBBuffer* buffer = nullptr;
  Record = nullptr;
  TKSDBDataFile& data = FTableManager->DataFile();
  if (!data.GetBuffer(this, 0, RecordNumber, Direction != KSDB_DIRECTION_NONE, Direction, buffer)) return false;
  Record = static_cast<TKSDBRecord*>(buffer);
  if (!FCachedUpdates && Record->Status() != KSDB_RECORD_FREE) Record->SetOriginalNumber(RecordNumber);
  return true;
}

void TKSDBCursor::PutRecord(TKSDBRecord* Record) {
  if (Record != nullptr) FTableManager->DataFile().PutBuffer(Record);
}

// Each false answer of a read means another process really changed the table
// (the caches were dropped and the header read again), so a busy table is
// read again rather than reported damaged: several processes committing one
// after the other can change it between two reads.  Only a table that never
// stops reporting changes counts as corrupt.
TKSDBRecord* TKSDBCursor::FetchRecord(int32_t RecordNumber, int32_t Direction) {
  constexpr int kChangedReadAttempts = 1000;
  TKSDBRecord* record = nullptr;
  for (int attempt = 1; !GetRecord(RecordNumber, Direction, record); ++attempt) {
    if (attempt == kChangedReadAttempts) RaiseError(KSDB_FILECORRUPT);
  }
  return record;
}

void TKSDBCursor::ReadRecord(int32_t RecordNumber, uint8_t* Buffer, int32_t Direction) {
  TKSDBRecord* record = FetchRecord(RecordNumber, Direction);
  std::memcpy(Buffer, record->Buffer(), std::min<size_t>(FRecordSize, record->Size()));
  PutRecord(record);
}

TKSDBRecord* TKSDBCursor::AllocateRecord() {
  TKSDBDataFile& data = FTableManager->DataFile();
  const int32_t number = data.GetNextFreeRecordNumber();
  TKSDBRecord* record = FetchRecord(number, KSDB_DIRECTION_NONE);
  data.SetNextFreeRecordNumber(record->NextFreeNumber());
  record->SetOriginalNumber(number);
  return record;
}

void TKSDBCursor::FreeRecord(TKSDBRecord* Record) {
  TKSDBDataFile& data = FTableManager->DataFile();
  const int32_t number = Record->Number();
  Record->SetStatus(KSDB_RECORD_FREE);
  if (FCachedUpdates) return;
  const int32_t nextFree = data.GetNextFreeRecordNumber();
  Record->SetNextFreeNumber(nextFree == data.IOBlocksUsed() + 1 ? 0 : nextFree);
  data.SetNextFreeRecordNumber(number);
}

// ---------------------------------------------------------------------------
// BLOB blocks

TKSDBBlock* TKSDBCursor::AllocateBlock() {
  TKSDBBlobFile& blobs = FTableManager->BlobFile();
  const int32_t number = blobs.GetNextFreeBlockNumber();
  TKSDBBlock* block = nullptr;
  if (!GetBlock(number, 1, block) && !GetBlock(number, 1, block)) RaiseError(KSDB_MEMOCORRUPT);
  blobs.SetNextFreeBlockNumber(block->NextNumber());
  block->Initialize(0);
  return block;
}

bool TKSDBCursor::GetBlock(int32_t BlockNumber, int32_t ReadAheadBlocks, TKSDBBlock*& Block) {
  FReadAheadBlocks = std::max(ReadAheadBlocks, 1);
  TKSDBBuffer* buffer = nullptr;
  Block = nullptr;
  if (!FTableManager->BlobFile().GetBuffer(this, 0, BlockNumber, FReadAheadBlocks > 1, KSDB_DIRECTION_FORWARD,
                                           buffer)) {
    return false;
  }
  Block = static_cast<TKSDBBlock*>(buffer);
  return true;
}

void TKSDBCursor::PutBlock(TKSDBBlock* Block) {
  if (Block != nullptr) FTableManager->BlobFile().PutBuffer(Block);
}

}  // namespace ksdb
