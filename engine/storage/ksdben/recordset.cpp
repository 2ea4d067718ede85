/*
 * Keeps a cursor's record numbers as bits, so that counting and physical-order walks need no key
 * comparisons. Refresh fills the range set from the index and makes the combined set from it, or
 * from every record when no range applies; UpdateRecord and RemoveRecord then adjust single bits.
 * FEveryThrough must drop to -1 as soon as the combined set may have a hole, since SetEveryRecord
 * trusts it and adds only later numbers.
 */
#include "engine/storage/ksdben/recordset.h"

#include <algorithm>

#include "engine/storage/ksdben/btree.h"

namespace ksdb {

TKSDBRecordSet::TKSDBRecordSet() : FFilterBitmap(false), FRangeBitmap(false), FSpareEvery(false) {}

TKSDBSparseBitmap& TKSDBRecordSet::RebuildFilterBitmap() {
  // Only a complete set is worth keeping; the swap leaves the old spare's bits in FFilterBitmap,
  // which the caller must overwrite.
  if (FEveryThrough >= 0) {
    FFilterBitmap.Swap(FSpareEvery);
    FSpareThrough = FEveryThrough;
    FEveryThrough = -1;
  }
  return FFilterBitmap;
}

void TKSDBRecordSet::SetEveryRecord(int32_t PhysicalRecordsUsed) {
  const int32_t used = std::max(PhysicalRecordsUsed, 0);
  if (FEveryThrough < 0 && FSpareThrough >= 0) {
    FFilterBitmap.Swap(FSpareEvery);
    FEveryThrough = FSpareThrough;
    FSpareThrough = -1;
  }
  // A few numbers past the set are set one by one; a set that shrank, or
  // grew by more than a leaf's worth, is set whole (which passes over the
  // full parts without visiting them).
  constexpr int32_t kOneByOne = 256;
  // With 1000 numbers held and 1003 used, only 1001 to 1003 are set; at 1300 the gap of 300
  // exceeds 256 and the set is filled whole.
  if (FEveryThrough >= 0 && FEveryThrough <= used && used - FEveryThrough <= kOneByOne) {
    for (int32_t n = FEveryThrough + 1; n <= used; ++n) FFilterBitmap.SetBit(n);
    FFilterBitmap.SetBitCount(used);
  } else {
    FFilterBitmap.SetBitCount(used);
    FFilterBitmap.SetBits();
  }
  FEveryThrough = used;
}

void TKSDBRecordSet::BuildRangeSet(TKSDBBTree& Tree, int32_t PhysicalRecordsUsed) {
  FRangeBitmap.SetBitCount(PhysicalRecordsUsed);
  // Cleared before the range test, so a tree without a range leaves an empty set and not the
  // previous range's members.
  FRangeBitmap.ClearBits();
  if (!Tree.RangeInEffect()) return;
  Tree.AddKeysInRangeToSet(Tree.BeginBuffer(), Tree.EndBuffer(), FRangeBitmap);
}

void TKSDBRecordSet::CombineFilterSets(bool RangeInEffect, int32_t PhysicalRecordsUsed, int32_t TableRecordCount) {
  if (RangeInEffect) {
    RebuildFilterBitmap().Assign(FRangeBitmap);
    FFilterBitmap.SetBitCount(PhysicalRecordsUsed);
    FFilterRecordCount = std::min(FFilterBitmap.TotalBitsSet(), TableRecordCount);
  } else {
    SetEveryRecord(PhysicalRecordsUsed);
    FFilterRecordCount = TableRecordCount;
  }
}

void TKSDBRecordSet::Refresh(TKSDBBTree* Tree, bool RangeInEffect, int32_t PhysicalRecordsUsed,
                             int32_t TableRecordCount) {
  if (RangeInEffect && Tree != nullptr) BuildRangeSet(*Tree, PhysicalRecordsUsed);
  CombineFilterSets(RangeInEffect && Tree != nullptr, PhysicalRecordsUsed, TableRecordCount);
}

void TKSDBRecordSet::UpdateRecord(int32_t RecordNumber, bool InRange, bool RangeInEffect, int32_t TableRecordCount) {
  if (RecordNumber > FFilterBitmap.BitCount()) {
    FFilterBitmap.SetBitCount(RecordNumber);
    FRangeBitmap.SetBitCount(RecordNumber);
  }
  if (!RangeInEffect) {
    // With 1..10 complete, record 11 extends the run to 11, but record 13 leaves 11 and 12
    // unaccounted for, so the set no longer counts as complete.
    if (FEveryThrough >= 0 && RecordNumber == FEveryThrough + 1) ++FEveryThrough;
    else if (RecordNumber > FEveryThrough) FEveryThrough = -1;
    FFilterBitmap.SetBit(RecordNumber);
    FFilterRecordCount = TableRecordCount;
    return;
  }
  FEveryThrough = -1;
  if (InRange) {
    FRangeBitmap.SetBit(RecordNumber);
    FFilterBitmap.SetBit(RecordNumber);
  } else {
    FRangeBitmap.ClearBit(RecordNumber);
    FFilterBitmap.ClearBit(RecordNumber);
  }
  FFilterRecordCount = std::min(FFilterBitmap.TotalBitsSet(), TableRecordCount);
}

void TKSDBRecordSet::RemoveRecord(int32_t RecordNumber, int32_t TableRecordCount) {
  if (RecordNumber < 1 || RecordNumber > FFilterBitmap.BitCount()) return;
  if (RecordNumber <= FEveryThrough) FEveryThrough = -1;
  FFilterBitmap.ClearBit(RecordNumber);
  if (RecordNumber <= FRangeBitmap.BitCount()) FRangeBitmap.ClearBit(RecordNumber);
  FFilterRecordCount = std::min(FFilterBitmap.TotalBitsSet(), TableRecordCount);
}

bool TKSDBRecordSet::NextMember(int32_t& From) const {
  // The search starts after v, so From 5 becomes 4 to let 5 itself match; From below 1 starts at
  // record 1.
  int32_t v = std::max(From, 1) - 1;
  if (!FFilterBitmap.NextBitSet(v) || v > FFilterBitmap.BitCount()) return false;
  From = v;
  return true;
}

bool TKSDBRecordSet::PriorMember(int32_t& From) const {
  // One past the start lets From itself match, after capping it at the set's size. From stays
  // unchanged on failure.
  int32_t v = std::min(From, FFilterBitmap.BitCount()) + 1;
  if (v <= 1 || !FFilterBitmap.PriorBitSet(v)) return false;
  From = v;
  return true;
}

// Walks N members from the start, so the cost grows with N; RecordNumber is written only on
// success.
bool TKSDBRecordSet::NthMember(int32_t N, int32_t& RecordNumber) const {
  if (N < 1) return false;
  int32_t v = 0;
  for (int32_t i = 0; i < N; ++i) {
    if (!FFilterBitmap.NextBitSet(v) || v > FFilterBitmap.BitCount()) return false;
  }
  RecordNumber = v;
  return true;
}

}  // namespace ksdb
