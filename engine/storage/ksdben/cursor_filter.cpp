// The cursor's filters and its combined record set: the cursor is the host
// of its TKSDBCursorFilters (filters.h), which builds the filter sets, the
// range set and the combined set that navigation walks, and keeps them
// current after the cursor's own appends, modifications and deletions.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdben/table_manager.h"

namespace ksdb {

TKSDBCursor* TKSDBCursor::TFilterHost::FilterCursor() { return &FCursor; }
bool TKSDBCursor::TFilterHost::FilterIsRemote() const { return FCursor.IsRemote(); }
std::string TKSDBCursor::TFilterHost::FilterRemoteLocation() const { return FCursor.ProperDatabaseName(); }
std::string TKSDBCursor::TFilterHost::FilterTableName() const { return FCursor.ProperTableName(); }
std::string TKSDBCursor::TFilterHost::FilterDatabaseName() const { return FCursor.ProperDatabaseName(); }
int32_t TKSDBCursor::TFilterHost::FilterLocaleID() const { return FCursor.FLocaleID; }
int32_t TKSDBCursor::TFilterHost::PhysicalRecordsUsed() { return FCursor.PhysicalRecordsUsed(); }
int32_t TKSDBCursor::TFilterHost::TableRecordCount() { return FCursor.TotalRecordCount(); }
int32_t TKSDBCursor::TFilterHost::PhysicalRecordSize() { return FCursor.FRecordSize; }
TKSDBIndexNavigator& TKSDBCursor::TFilterHost::FilterNavigator() { return *FCursor.FIndexNavigator; }
bool TKSDBCursor::TFilterHost::FilterPhysicalOrder() {
  return FCursor.FIndexNavigator && FCursor.IsPhysicalNavigation();
}
TKSDBRecordSet& TKSDBCursor::TFilterHost::FilterRecordSet() {
  FCursor.FRecordSetFresh = false;
  return *FCursor.FRecordSet;
}

const TKSDBFieldDefinition* TKSDBCursor::TFilterHost::FilterFieldByName(const std::string& Name) {
  return FCursor.GetPhysicalFieldDefinitionByName(Name);
}

const TKSDBFieldDefinition* TKSDBCursor::TFilterHost::FilterFieldByNumber(uint16_t FieldNum) {
  return FCursor.GetPhysicalFieldDefinitionByNumber(FieldNum);
}

bool TKSDBCursor::TFilterHost::ReadFilterRecord(int32_t RecordNumber, uint8_t* Buffer) {
  FCursor.ReadRecord(RecordNumber, Buffer);
  return Buffer[0] != KSDB_RECORD_FREE;
}

void TKSDBCursor::TFilterHost::VisitFilterRecords(int32_t First, int32_t Count,
                                                  const std::function<void(int32_t, const uint8_t*)>& Visit) {
  TKSDBCursor& c = FCursor;
  const auto size = static_cast<int32_t>(c.FRecordSize);
  std::vector<uint8_t> copy;
  auto visitBytes = [&](int32_t number, uint8_t* bytes, int32_t stored) {
    if (bytes[0] == KSDB_RECORD_FREE) {
      Visit(number, nullptr);
      return;
    }
    if (!c.FCachedUpdates) KSDBPutInt32(bytes + 1, number);  // as a fetched record reads
    if (stored >= size) {
      Visit(number, bytes);
      return;
    }
    // The cursor's record is longer than the stored one (calculated fields
    // follow it): those bytes read as zeros, as in a copy.
    copy.assign(static_cast<size_t>(size), 0);
    std::memcpy(copy.data(), bytes, static_cast<size_t>(stored));
    Visit(number, copy.data());
  };
  TKSDBDataFile& data = c.FTableManager->DataFile();
  const int32_t stored = data.BufferSize();
  const int32_t end = First + Count;
  int32_t n = First;
  while (n < end) {
    int32_t done = 0;
    // False: another process changed the table and the caches were dropped.
    if (!data.VisitBlocks(&c, n, end - n, [&](int32_t number, uint8_t* bytes) { visitBytes(number, bytes, stored); },
                          done)) {
      continue;
    }
    n += done;
    if (n >= end) break;
    // Past the last slot (another process emptied the table meanwhile): a
    // fetch there would append a slot.
    if (n > data.IOBlocksUsed()) {
      Visit(n++, nullptr);
      continue;
    }
    // A record that neither the cache nor the read held (past the end of a
    // short read) comes through the cache.
    TKSDBRecord* record = nullptr;
    try {
      record = c.FetchRecord(n, KSDB_DIRECTION_NONE);
    } catch (const EKSDBEngineError& e) {
      if (e.ErrorCode() != KSDB_KEYORRECDELETED) throw;
      Visit(n++, nullptr);
      continue;
    }
    struct TRelease {
      TKSDBCursor& Cursor;
      TKSDBRecord* Record;
      ~TRelease() { Cursor.PutRecord(Record); }
    } release{c, record};
    visitBytes(n, record->Buffer(), record->Size());
    ++n;
  }
}

// A scan's window does not enter the cache, so it is not bound by the
// cache's read-ahead reserve: it reads at least kScanWindowBytes at a time.
int32_t TKSDBCursor::TFilterHost::FilterReadAhead() {
  constexpr int32_t kScanWindowBytes = 64 * 1024;
  if (FCursor.FTableManager == nullptr) return 1;
  const TKSDBDataFile& data = FCursor.FTableManager->DataFile();
  return std::max(data.ReadAheadBuffers(), kScanWindowBytes / std::max(data.IOBlockSize(), 1));
}

// A filter operation counts as an operation of the cursor, so that the read
// lock its first cache miss takes for change detection lasts to its end (or
// to the end of a scan's batch).
void TKSDBCursor::TFilterHost::BeginFilterOperation() {
  ++FCursor.FOperationDepth;
  if (FCursor.FTableManager == nullptr) return;
  try {
    if (FCursor.SessionManager()->StrictChangeDetection()) {
      FCursor.ReadLockTable();
    } else if (!FCursor.FNoCursorChangeDetection && FCursor.PerformChangeDetection()) {
      FCursor.RefreshAfterChange();
    }
  } catch (...) {
    --FCursor.FOperationDepth;
    throw;
  }
}

void TKSDBCursor::TFilterHost::EndFilterOperation() {
  if (FCursor.FOperationDepth > 0) --FCursor.FOperationDepth;
  if (FCursor.FTableManager == nullptr) return;
  if (FCursor.SessionManager()->StrictChangeDetection()) {
    FCursor.ReadUnlockTable();
  } else if (FCursor.FOperationDepth == 0) {
    FCursor.FTableManager->ReleaseDetectionLock(&FCursor);
  }
}

void TKSDBCursor::TFilterHost::ReadUnlockTable() { FCursor.ReadUnlockTable(); }

bool TKSDBCursor::TFilterHost::StrictChangeDetection() const {
  return FCursor.SessionManager()->StrictChangeDetection();
}

void TKSDBCursor::TFilterHost::RepositionAfterFilters() {
  FCursor.FFiltersInEffect = FCursor.FCursorFilters->FiltersInEffect();
  FCursor.SyncTreeFilters();
  FCursor.RepositionCurrentRecord();
}

// --- BLOB values and the full-text index, through the cursor's own
// operations.

std::string TKSDBCursor::TFilterHost::ReadFilterBlob(const uint8_t* Record, const TKSDBFieldDefinition& Field) {
  // The BLOB is opened as the engine's own on a copy of the record, so that
  // the caller's buffer and BLOB handles stay as they are.
  std::vector<uint8_t> record(Record, Record + FCursor.FRecordSize);
  int32_t size = 0;
  FCursor.OpenBlob(Field.FieldNum, record.data(), KSDB_BLOB_READ, true, true, size);
  struct TRelease {
    TKSDBCursor& Cursor;
    uint16_t FieldNum;
    uint8_t* Record;
    ~TRelease() { Cursor.FreeBlob(FieldNum, Record, true, true); }
  } release{FCursor, Field.FieldNum, record.data()};
  std::string value(static_cast<size_t>(std::max(size, 0)), '\0');
  int32_t read = 0;
  if (size > 0) FCursor.GetBlob(Field.FieldNum, record.data(), 0, value.data(), size, read, true);
  value.resize(static_cast<size_t>(std::max(read, 0)));
  return value;
}

bool TKSDBCursor::TFilterHost::IsTextIndexField(uint16_t FieldNum) { return FCursor.IsTextIndexField(FieldNum); }

void TKSDBCursor::TFilterHost::BuildTextSearchSet(TKSDBSparseBitmap& Set, uint16_t FieldNum,
                                                  const std::string& SearchText, const std::string& FieldName) {
  FCursor.BuildTextSearchSet(Set, FieldNum, SearchText, FieldName);
}

int32_t TKSDBCursor::TFilterHost::GetTextSearchOptimizationCount(uint16_t FieldNum, const std::string& FieldName,
                                                                 const std::string& SearchText) {
  return FCursor.GetTextSearchOptimizationCount(FieldNum, FieldName, SearchText);
}

// --- Filter operations.

void TKSDBCursor::MakeFilters() {
  FFilterHost = std::make_unique<TFilterHost>(*this);
  FCursorFilters = std::make_unique<TKSDBCursorFilters>(*FFilterHost);
}

uint32_t TKSDBCursor::AddFilter(const std::string* FilterExpr, TKSDBExprToken* NextToken, bool FreeTokens,
                                const TKSDBFilterCallback& FilterHandler, bool UseExisting, bool CalculateCosts,
                                bool CaseInsensitive, bool NoPartialMatch) {
  ResolvePendingBegin();
  return FCursorFilters->AddFilter(FilterExpr, NextToken, FreeTokens, FilterHandler, UseExisting, CalculateCosts,
                                   CaseInsensitive, NoPartialMatch);
}

TKSDBFilter* TKSDBCursor::FindFilter(uint32_t FilterHandle) { return FCursorFilters->FindFilter(FilterHandle); }

void TKSDBCursor::DropFilter(uint32_t FilterHandle, bool NoRemoteCall) {
  ResolvePendingBegin();
  FCursorFilters->DropFilter(FilterHandle, NoRemoteCall);
  AfterFilterLeft();
}

void TKSDBCursor::ActivateFilter(uint32_t FilterHandle) {
  ResolvePendingBegin();
  FCursorFilters->ActivateFilter(FilterHandle);
  FFiltersInEffect = FCursorFilters->FiltersInEffect();
  SyncTreeFilters();
}

void TKSDBCursor::DeactivateFilter(uint32_t FilterHandle) {
  ResolvePendingBegin();
  FCursorFilters->DeactivateFilter(FilterHandle);
  AfterFilterLeft();
}

void TKSDBCursor::AfterFilterLeft() {
  FFiltersInEffect = FCursorFilters->FiltersInEffect();
  SyncTreeFilters();
  // The filters counted the range's ordinals while the tree still walked
  // the combined set; with the last filter gone they are the range's own.
  if (!FFiltersInEffect && RangeInEffect() && !IsRemote()) {
    FIndexNavigator->RefreshRange();
    RepositionCurrentRecord();
  }
}

void TKSDBCursor::ResetFilter(uint32_t FilterHandle, const uint8_t* RecordBuffer,
                              const TKSDBFieldValueCallback& FieldEvaluationHandler, int32_t LocaleID,
                              bool ForceReset) {
  ResolvePendingBegin();
  FCursorFilters->ResetFilter(FilterHandle, RecordBuffer, FieldEvaluationHandler, LocaleID, ForceReset);
  FFiltersInEffect = FCursorFilters->FiltersInEffect();
  SyncTreeFilters();
}

TKSDBOptimizeLevel TKSDBCursor::GetFilterOptimizeLevel() const { return FCursorFilters->GetFilterOptimizeLevel(); }

void TKSDBCursor::SetFilterEventHandlers(const TKSDBFilterCallback& FilterHandler) {
  FCursorFilters->SetFilterEventHandlers(FilterHandler);
}

// --- Upkeep.

void TKSDBCursor::UpdateFiltersInEffect() {
  FCursorFilters->UpdateFiltersInEffect();
  FFiltersInEffect = FCursorFilters->FiltersInEffect();
  SyncTreeFilters();
}

void TKSDBCursor::RefreshRangeAndFilters() {
  if (FCursorFilters->RangeFilterUpdating() || !FIndexNavigator) return;
  FIndexNavigator->RefreshRange();
  FCursorFilters->RefreshRangeAndFilters();
  FFiltersInEffect = FCursorFilters->FiltersInEffect();
  SyncTreeFilters();
}

void TKSDBCursor::RefreshRangeAndFilterUpdate(bool RecordUpdated, const uint8_t* RecordBuffer,
                                              const uint8_t* OldRecordBuffer) {
  if (!FIndexNavigator) return;
  FIndexNavigator->RefreshRange();
  const int32_t number = GetRecordNo(RecordBuffer);
  if (RecordUpdated && number > 0) {
    FCursorFilters->RefreshRangeAndFilterUpdate(number, RecordBuffer, OldRecordBuffer);
  }
  SyncTreeFilters();
}

void TKSDBCursor::RefreshRangeAndFilterDelete(bool RecordDeleted, const uint8_t* RecordBuffer) {
  if (!FIndexNavigator) return;
  FIndexNavigator->RefreshRange();
  // After a delete the buffer holds the freed slot, whose bytes 1..4 chain
  // the free slots; the image from before the delete has the record's
  // number and its keys.
  const uint8_t* image =
      RecordBuffer[0] == KSDB_RECORD_FREE && FLastRecord.size() == FRecordSize ? FLastRecord.data() : RecordBuffer;
  const int32_t number = GetRecordNo(image) != 0 ? GetRecordNo(image) : FCurRecordNumber;
  if (RecordDeleted && number > 0) FCursorFilters->RefreshRangeAndFilterDelete(number, image);
  SyncTreeFilters();
}

bool TKSDBCursor::RecordInRangeAndFilters(const uint8_t* RecordBuffer) {
  if (TotalRecordCount() == 0 || !FIndexNavigator) return false;
  const int32_t number = CurrentPhysicalNumber();
  const bool deleted = RecordBuffer[0] == KSDB_RECORD_FREE;
  // A deleted record is never visible, in physical order either: the set of
  // every record without a range holds deleted slots too.
  if (deleted) FRecordSet->RemoveRecord(number, TotalRecordCount());
  const bool result = FCursorFilters->RecordInRangeAndFilters(number, RecordBuffer, deleted);
  if (deleted) SyncTreeFilters();
  return result;
}

void TKSDBCursor::FreeAllFilters() {
  FCursorFilters->FreeAllFilters();
  FFiltersInEffect = FCursorFilters->FiltersInEffect();
  SyncTreeFilters();
}

bool TKSDBCursor::HasFilterKeys() const {
  return FIndexNavigator && !FCursorFilters->FilterKeys().empty() &&
         FCursorFilters->FilterKeyIndexPos() == IndexPos();
}

}  // namespace ksdb
