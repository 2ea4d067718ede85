#pragma once
// The small dataset steps that every tab of the administration window takes
// on its own tables.

#include "platform/data/dataset.h"

namespace ks::admin {

// Whether the dataset is there and open.
inline bool IsOpen(TDataSet* aDataSet) { return aDataSet != nullptr && aDataSet->Active(); }

// Whether the dataset holds a pending insert or edit.
inline bool Editing(TDataSet* aDataSet) { return IsOpen(aDataSet) && IsEditMode(aDataSet->State()); }

// Posts the dataset's pending insert or edit, if it has one.
inline void PostPending(TDataSet* aDataSet) {
  if (Editing(aDataSet)) aDataSet->Post();
}

// Re-reads an open dataset; opens a closed one.
inline void RefreshOrOpen(TDataSet* aDataSet) {
  if (aDataSet == nullptr) return;
  if (aDataSet->Active()) aDataSet->Refresh();
  else aDataSet->Open();
}

}  // namespace ks::admin
