#include "engine/storage/ksdben/recordset.h"

#include <algorithm>

#include "engine/storage/ksdben/btree.h"

namespace ksdb {

TKSDBRecordSet::TKSDBRecordSet() : FFilterBitmap(false), FRangeBitmap(false) {}

void TKSDBRecordSet::BuildRangeSet(TKSDBBTree& Tree, int32_t PhysicalRecordsUsed) {
  FRangeBitmap.SetBitCount(PhysicalRecordsUsed);
  FRangeBitmap.ClearBits();
  if (!Tree.RangeInEffect()) return;
  Tree.AddKeysInRangeToSet(Tree.BeginBuffer(), Tree.EndBuffer(), FRangeBitmap);
}

void TKSDBRecordSet::CombineFilterSets(bool RangeInEffect, int32_t PhysicalRecordsUsed, int32_t TableRecordCount) {
  FFilterBitmap.SetBitCount(PhysicalRecordsUsed);
  if (RangeInEffect) {
    FFilterBitmap.Assign(FRangeBitmap);
    FFilterBitmap.SetBitCount(PhysicalRecordsUsed);
    FFilterRecordCount = std::min(FFilterBitmap.TotalBitsSet(), TableRecordCount);
  } else {
    FFilterBitmap.SetBits();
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
    FFilterBitmap.SetBit(RecordNumber);
    FFilterRecordCount = TableRecordCount;
    return;
  }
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
  FFilterBitmap.ClearBit(RecordNumber);
  if (RecordNumber <= FRangeBitmap.BitCount()) FRangeBitmap.ClearBit(RecordNumber);
  FFilterRecordCount = std::min(FFilterBitmap.TotalBitsSet(), TableRecordCount);
}

bool TKSDBRecordSet::NextMember(int32_t& From) const {
  int32_t v = std::max(From, 1) - 1;
  if (!FFilterBitmap.NextBitSet(v) || v > FFilterBitmap.BitCount()) return false;
  From = v;
  return true;
}

bool TKSDBRecordSet::PriorMember(int32_t& From) const {
  int32_t v = std::min(From, FFilterBitmap.BitCount()) + 1;
  if (v <= 1 || !FFilterBitmap.PriorBitSet(v)) return false;
  From = v;
  return true;
}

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
