// Small helpers the Handbooks tab's book and section files share.
#pragma once

#include "platform/data/dataset.h"
#include "platform/data/fields.h"

namespace ks::handbook_rows {

// The date of the field, 0 when it is empty.
inline TDateTime DateOf(TDataSet* aDataSet, const char* aField) {
  TField* f = aDataSet->FieldByName(aField);
  return f->IsNull() ? 0 : f->AsDateTime();
}

// Sets a flag for the length of a scope.
struct TFlagScope {
  bool& Flag;
  bool Was;
  explicit TFlagScope(bool& aFlag) : Flag(aFlag), Was(aFlag) { Flag = true; }
  ~TFlagScope() { Flag = Was; }
};

}  // namespace ks::handbook_rows
