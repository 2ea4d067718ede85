// Cached updates of the engine datasets: the switch to the table cursor's
// cache cursor and back, the apply with its per-record error handler, and
// the update-object link.
#include "engine/access/record.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

namespace {

// The engine's answers to a record that failed while the cache is applied.
uint8_t EngineResponse(TUpdateAction Action) {
  switch (Action) {
    case uaAbort: return 1;
    case uaRetry: return 2;
    // Skipped and applied records get the same answer; uaFail falls to the default, 0.
    case uaSkip:
    case uaApplied: return 3;
    default: return 0;
  }
}

}  // namespace

// Parks the table cursor in FCachedHandle and puts the cache cursor in FHandle, so that code
// working through FHandle uses the cache. A second call while caching does nothing, which keeps
// the saved state from being overwritten.
void TKSDBDataSet::BeginCachedUpdates() {
  CheckActive();
  if (FCachingUpdates) return;
  TKSDBCursor* table = FHandle;
  bool saved = false;
  try {
    TKSDBCursor* cache = table->GetCachedUpdatesCursor();
    FCachedHandle = table;
    FHandle = cache;
    FCachingUpdates = true;
    SaveFilterState();
    saved = true;
    PositionCursorOnActive();
    Resync(TResyncMode{});
  } catch (...) {
    // The handle goes back first, because RestoreFilterState ends by applying the cursor range and
    // must do so with the table cursor in FHandle.
    FHandle = table;
    FCachedHandle = nullptr;
    FCachingUpdates = false;
    if (saved) RestoreFilterState();
    throw;
  }
}

void TKSDBDataSet::ApplyCachedUpdates() {
  if (!FCachingUpdates) return;
  CheckBrowseMode();
  TKSDBCursor* table = FCachedHandle;
  TKSDBCursor* cache = FHandle;
  bool aborted = false;
  // With no handler assigned, no callback is installed on the table cursor.
  if (OnCachedUpdateError) {
    table->OnCacheError = [this, cache, &aborted](int32_t RecordNumber, uint16_t, const uint8_t* RecordBuffer,
                                                   const uint8_t* OldRecordBuffer, const std::exception& E,
                                                   uint8_t OperationType, bool Retrying, uint8_t& Response) {
      // The record component is made at the first failure, then kept by the cache cursor and
      // reused for later ones.
      auto* record = static_cast<TKSDBRecordComponent*>(cache->CacheCallbackRecordObject());
      if (record == nullptr) {
        cache->SetCacheCallbackRecordObject(std::make_unique<TKSDBRecordComponent>());
        record = static_cast<TKSDBRecordComponent*>(cache->CacheCallbackRecordObject());
      }
      // The engine writes the record again from this buffer on a retry, so
      // the handler's changes go straight into it.
      auto* buffer = const_cast<uint8_t*>(RecordBuffer);
      // On a retry the component stays bound to the same record; only a new failure closes the
      // last edit and binds again.
      if (!Retrying) {
        record->EndEdit();
        record->Bind(cache, static_cast<uint32_t>(RecordNumber), buffer, const_cast<uint8_t*>(OldRecordBuffer),
                     false);
      }
      if (!record->IsEditing()) record->BeginEdit();
      // A handler that leaves the action untouched therefore answers uaFail.
      TUpdateAction action = uaFail;
      OnCachedUpdateError(this, record, E, static_cast<TUpdateType>(OperationType), action);
      record->EndEdit();
      Response = EngineResponse(action);
      aborted = action == uaAbort;
    };
  }
  struct TEnd {
    TKSDBDataSet& DataSet;
    TKSDBCursor* Table;
    TKSDBCursor* Cache;
    // Runs on success and on failure, and before the catch body below. The callback refers to the
    // local aborted, so it must not outlive this call.
    ~TEnd() {
      Table->OnCacheError = nullptr;
      if (auto* record = static_cast<TKSDBRecordComponent*>(Cache->CacheCallbackRecordObject())) {
        try {
          record->EndEdit();
        } catch (...) {
        }
      }
    }
  };
  try {
    TEnd end{*this, table, cache};
    cache->ApplyCachedUpdatesToCursor(table, false);
  } catch (...) {
    // A failed apply also ends caching; the caller gets the original exception with the dataset
    // back on the table cursor.
    CancelCachedUpdates();
    throw;
  }
  CancelCachedUpdates();
  // Raised last, once caching has ended and the dataset is positioned on the table again.
  if (aborted) Abort();
}

void TKSDBDataSet::CancelCachedUpdates() {
  if (!FCachingUpdates) return;
  const TDataSetState s = State();
  // The pending edit is cancelled while FHandle is still the cache cursor it was made on.
  if (s == dsEdit || s == dsInsert || s == dsSetKey) Cancel();
  // What was set on the cache goes with it.
  ReplaceFilter(FExprFilter, 0);
  ReplaceFilter(FFuncFilter, 0);
  FInternalFiltered = false;
  StoreFiltered(false);
  StoreFilterText(std::string());
  StoreFilterOptions(TFilterOptions{});
  FHandle->ResetRange();
  // The filters and range above were cleared on the cache; from here on FHandle is the table,
  // which the restore, refresh and resync need.
  EndCachingMode();
  RestoreFilterState();
  FHandle->Refresh();
  PositionCursorOnActive();
  Resync(TResyncMode{});
}

// Only swaps the handles back; restoring the filters and resyncing is left to the caller.
void TKSDBDataSet::EndCachingMode() {
  if (!FCachingUpdates) return;
  FHandle = FCachedHandle;
  FCachedHandle = nullptr;
  FCachingUpdates = false;
}

void TKSDBDataSet::SaveFilterState() {
  TSavedFilterState& s = FSavedFilterState;
  s.Filtered = Filtered();
  s.InternalFiltered = FInternalFiltered;
  s.FilterText = Filter();
  s.FilterOptions = FilterOptions();
  s.ExprFilter = FExprFilter;
  s.FuncFilter = FFuncFilter;
  s.FilterExecutionTime = FFilterExecutionTime;
  // The key buffers are copied before the loop below clears them, so the cache starts with empty
  // ones and the table gets its own back.
  s.KeyBuffers = FKeyBuffers;
  // The table cursor keeps its filters; the cache starts without any.
  FExprFilter = 0;
  FFuncFilter = 0;
  FFilterExecutionTime = 0;
  FInternalFiltered = false;
  StoreFiltered(false);
  StoreFilterText(std::string());
  StoreFilterOptions(TFilterOptions{});
  for (TKeyBuffer& b : FKeyBuffers) ClearKeyBuffer(b);
}

void TKSDBDataSet::RestoreFilterState() {
  const TSavedFilterState& s = FSavedFilterState;
  // The filter numbers are assigned directly, not through ReplaceFilter, since the table cursor
  // still holds those filters.
  FExprFilter = s.ExprFilter;
  FFuncFilter = s.FuncFilter;
  FInternalFiltered = s.InternalFiltered;
  FFilterExecutionTime = s.FilterExecutionTime;
  StoreFilterText(s.FilterText);
  StoreFilterOptions(s.FilterOptions);
  StoreFiltered(s.Filtered);
  FKeyBuffers = s.KeyBuffers;
  // Comes last, when the saved key buffers are in place again.
  ApplyCursorRange();
}

void TKSDBDataSet::SetUpdateObject(TKSDBDataSetUpdateObject* Value) {
  if (Value == FUpdateObject) return;
  // The old object is unlinked only if it still points here, so a link it has since made to
  // another dataset survives.
  if (FUpdateObject != nullptr && FUpdateObject->GetDataSet() == this) FUpdateObject->SetDataSet(nullptr);
  FUpdateObject = Value;
  if (Value == nullptr) return;
  // An object serves one dataset at a time: if it belongs to dataset A and is given to B, A drops
  // it first, which clears its dataset, and then B is set.
  if (TKSDBDataSet* other = Value->GetDataSet(); other != nullptr && other != this) other->SetUpdateObject(nullptr);
  Value->SetDataSet(this);
}

// ---------------------------------------------------------------------------
// The table's master link

void TKSDBTable::SaveFilterState() {
  TKSDBDataSet::SaveFilterState();
  FSaveMasterFields = FMasterLink.FieldNames();
  FSaveMasterSource = FMasterLink.DataSource();
  // The master link is emptied while caching, so the cache is not tied to the master's record.
  FMasterLink.SetFieldNames(std::string());
  FMasterLink.SetDataSource(nullptr);
}

void TKSDBTable::RestoreFilterState() {
  TKSDBDataSet::RestoreFilterState();
  // The field names return before the source, so the link already has them when the master is
  // attached.
  FMasterLink.SetFieldNames(FSaveMasterFields);
  FMasterLink.SetDataSource(FSaveMasterSource);
}

}  // namespace ksdb
