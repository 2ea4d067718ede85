// The range set and the combined record set of the cursor, and the
// visibility test of navigation.
//
// Seam: expression and callback filters, the filter optimizer and the
// filter key list are built on top of these.  Today no filter exists, so
// the combined set is the range set (or every record), FFiltersInEffect
// holds exactly in physical order, and the filter key list stays empty.
#include <vector>

#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/table_manager.h"

namespace ksdb {

void TKSDBCursor::UpdateFiltersInEffect() {
  // Seam: or when any filter of FFilters is active.
  FFiltersInEffect = IsPhysicalNavigation();
  SyncTreeFilters();
}

void TKSDBCursor::RefreshRangeAndFilters() {
  if (FRangeFilterUpdating || !FIndexNavigator) return;
  FRangeFilterUpdating = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FRangeFilterUpdating};
  FIndexNavigator->RefreshRange();
  if (FFiltersInEffect) {
    // Seam: ResetActiveFilters and BuildAllFilterSets go first, and
    // BuildFilterKeys after.
    FRecordSet->Refresh(ActiveTree(), RangeInEffect(), PhysicalRecordsUsed(), TotalRecordCount());
  }
  SyncTreeFilters();
}

void TKSDBCursor::RefreshRangeAndFilterUpdate(bool RecordUpdated, const uint8_t* RecordBuffer,
                                              const uint8_t* /*OldRecordBuffer*/) {
  if (!FIndexNavigator) return;
  FIndexNavigator->RefreshRange();
  const int32_t number = GetRecordNo(RecordBuffer);
  if (FFiltersInEffect && RecordUpdated && number > 0) {
    bool inRange = true;
    if (const TKSDBBTree* tree = ActiveTree(); tree != nullptr && tree->RangeInEffect()) {
      std::vector<uint8_t> key(KSDB_MAX_KEY_SIZE, 0);
      const TKSDBIndexKeys& keys = FIndexNavigator->Keys();
      keys.GetKeyValues(RecordBuffer, key.data());
      inRange = keys.CompareKeyBuffers(key.data(), tree->BeginBuffer(), tree->KeySize()) >= 0 &&
                keys.CompareKeyBuffers(key.data(), tree->EndBuffer(), tree->KeySize()) <= 0;
    }
    // Seam: each active filter decides too.
    FRecordSet->UpdateRecord(number, inRange, RangeInEffect(), TotalRecordCount());
  }
  SyncTreeFilters();
}

void TKSDBCursor::RefreshRangeAndFilterDelete(bool RecordDeleted, const uint8_t* RecordBuffer) {
  if (!FIndexNavigator) return;
  FIndexNavigator->RefreshRange();
  const int32_t number = GetRecordNo(RecordBuffer) != 0 ? GetRecordNo(RecordBuffer) : FCurRecordNumber;
  if (FFiltersInEffect && RecordDeleted) FRecordSet->RemoveRecord(number, TotalRecordCount());
  SyncTreeFilters();
}

bool TKSDBCursor::RecordInRangeAndFilters(const uint8_t* RecordBuffer) {
  if (TotalRecordCount() == 0) return false;
  const int32_t number = CurrentPhysicalNumber();
  // A deleted record is never visible, in physical order either: the set of
  // every record without a range holds deleted slots too.
  if (RecordBuffer[0] == KSDB_RECORD_FREE) {
    FRecordSet->RemoveRecord(number, TotalRecordCount());
    SyncTreeFilters();
    return false;
  }
  const TKSDBBTree* tree = ActiveTree();
  if (tree == nullptr) return true;
  if (tree->RangeInEffect()) {
    std::vector<uint8_t> key(KSDB_MAX_KEY_SIZE, 0);
    const TKSDBIndexKeys& keys = FIndexNavigator->Keys();
    keys.GetKeyValues(RecordBuffer, key.data());
    const bool inRange = keys.CompareKeyBuffers(key.data(), tree->BeginBuffer(), tree->KeySize()) >= 0 &&
                         keys.CompareKeyBuffers(key.data(), tree->EndBuffer(), tree->KeySize()) <= 0;
    if (!inRange) return false;
  }
  // Seam: every active filter must accept the record.
  return true;
}

void TKSDBCursor::FreeAllFilters() {
  // Seam: frees every filter of FFilters and its handle.
  FFilters->Clear();
  UpdateFiltersInEffect();
}

bool TKSDBCursor::HasFilterKeys() const {
  // Seam: true when the filter key list serves the active index.
  return false;
}

}  // namespace ksdb
