// The combined record set of a cursor: the physical record numbers inside
// its range and its filters.  Navigation in physical
// order and the record count under filters walk this set.
//
// Without a range the set holds every record number 1..PhysicalRecordsUsed
// and its count is the table's record count (deleted slots are skipped by
// the record checks of navigation).  With a range the set is the range set:
// the records whose keys in the range's index lie between its begin and end
// keys; its count is the smaller of its members and the table's record
// count.  With filters, TKSDBCursorFilters (filters.h) builds both sets and
// the count through the mutable accessors.
#pragma once

#include <cstdint>

#include "engine/storage/ksdblb/bitmap.h"

namespace ksdb {

class TKSDBBTree;

class TKSDBRecordSet {
 public:
  TKSDBRecordSet();

  // Rebuilds the range set from Tree's range (nothing when it has none).
  void BuildRangeSet(TKSDBBTree& Tree, int32_t PhysicalRecordsUsed);
  // The combined set and its count from the range set, or all records.
  void CombineFilterSets(bool RangeInEffect, int32_t PhysicalRecordsUsed, int32_t TableRecordCount);
  // Both steps.
  void Refresh(TKSDBBTree* Tree, bool RangeInEffect, int32_t PhysicalRecordsUsed, int32_t TableRecordCount);

  // After the cursor's own change of one record: its bit in the range set
  // follows InRange; the combined set and the count follow.
  void UpdateRecord(int32_t RecordNumber, bool InRange, bool RangeInEffect, int32_t TableRecordCount);

  // A record found deleted leaves every set.
  void RemoveRecord(int32_t RecordNumber, int32_t TableRecordCount);

  const TKSDBSparseBitmap& FilterBitmap() const { return FFilterBitmap; }
  // The filter engine builds the sets and the count itself.
  TKSDBSparseBitmap& MutableFilterBitmap() {
    FEveryThrough = -1;
    return FFilterBitmap;
  }
  // The combined set's universe; its members stay as they are.
  void SetFilterBitCount(int32_t Value) { FFilterBitmap.SetBitCount(Value); }
  // The combined set about to be rebuilt whole (by Assign): its members are
  // left undefined.  A set of every record is kept aside first, so that
  // SetEveryRecord can take it back.
  TKSDBSparseBitmap& RebuildFilterBitmap();
  // The combined set becomes every record number 1..PhysicalRecordsUsed.  A
  // set of every record that is current or kept aside is grown by the
  // records added since instead of being set again bit by bit, so that an
  // append, or a filter dropped, costs what the table gained, not its size.
  void SetEveryRecord(int32_t PhysicalRecordsUsed);
  TKSDBSparseBitmap& MutableRangeBitmap() { return FRangeBitmap; }
  void SetFilterRecordCount(int32_t Value) { FFilterRecordCount = Value; }
  const TKSDBSparseBitmap& RangeBitmap() const { return FRangeBitmap; }
  int32_t FilterRecordCount() const { return FFilterRecordCount; }

  // Physical-order walks: the lowest member at or after From / the highest
  // at or before From; false when there is none.
  bool NextMember(int32_t& From) const;
  bool PriorMember(int32_t& From) const;
  // The N-th member (1-based); false when there are fewer.
  bool NthMember(int32_t N, int32_t& RecordNumber) const;

 private:
  TKSDBSparseBitmap FFilterBitmap;
  TKSDBSparseBitmap FRangeBitmap;
  int32_t FFilterRecordCount = 0;
  // When 0 or more, FFilterBitmap holds exactly the numbers 1..FEveryThrough.
  int32_t FEveryThrough = -1;
  // A set of every record 1..FSpareThrough kept aside while filters or a
  // range make the combined set (FSpareThrough -1: none kept).
  TKSDBSparseBitmap FSpareEvery;
  int32_t FSpareThrough = -1;
};

}  // namespace ksdb
