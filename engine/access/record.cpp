// The record component and its one-record dataset.
#include "engine/access/record.h"

#include <cstdio>

#include "engine/access/fielddefs.h"
#include "platform/runtime/classes.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

// ---------------------------------------------------------------------------
// TKSDBRecordDataSet

TKSDBRecordDataSet::~TKSDBRecordDataSet() {
  // Closing has to happen here: once this destructor has finished, virtual calls no longer reach
  // this class's InternalClose.
  Destroying();
  try {
    Close();
  } catch (...) {
    // Nobody is left to hear of a failed close.
  }
}

void TKSDBRecordDataSet::SetRecord(TKSDBCursor* Cursor, bool PhysicalFields, uint32_t RecordNumber,
                                   uint8_t* RecordBuffer, uint8_t* OldRecordBuffer) {
  // Only the pointers are stored, so the cursor and both buffers must outlive their use by the
  // open dataset.
  FHandle = Cursor;
  FPhysicalFields = PhysicalFields;
  FRecordNumber = RecordNumber;
  FRecordBuffer = RecordBuffer;
  FOldRecordBuffer = OldRecordBuffer;
}

bool TKSDBRecordDataSet::GetActiveRecordBuffer(TRecordBuffer& Buffer) {
  Buffer = State() == dsOldValue ? FOldRecordBuffer : FRecordBuffer;
  // The result is true even when the chosen buffer is null, which is why GetFieldData tests the
  // buffer as well.
  return true;
}

void TKSDBRecordDataSet::InternalInitFieldDefs() {
  ClearFieldDefs();
  if (FHandle == nullptr) return;
  const int32_t count = FPhysicalFields ? FHandle->PhysicalFieldCount() : FHandle->FieldCount();
  TKSDBFieldDefs converted(nullptr);
  // Field numbers start at 1 in both numberings.
  for (int32_t n = 1; n <= count; ++n) {
    const TKSDBFieldDefinition* d =
        FPhysicalFields ? FHandle->GetPhysicalFieldDefinition(n) : FHandle->GetFieldDefinition(n);
    if (d == nullptr || d->Hidden) continue;
    TKSDBFieldDef* f = converted.AddFieldDef();
    KSDBDefinitionToFieldDef(*d, *f);
    AddFieldDefFromEngine(*f);
  }
}

void TKSDBRecordDataSet::InternalOpen() {
  // Without a cursor nothing is set up, and IsCursorOpen then reports false.
  if (FHandle == nullptr) return;
  // Marks the definitions stale so that Update builds them again; a new binding may bring another
  // cursor or the other field numbering.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  GetIndexInfo();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // Position 0 lies before the record, 1 is the record and 2 lies after it.
  FPosition = 0;
}

void TKSDBRecordDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCaseInsIndex = false;
}

TGetResult TKSDBRecordDataSet::GetRecord(TRecordBuffer, TGetMode Mode, bool) {
  if (FHandle == nullptr) return grError;
  switch (Mode) {
    case gmNext:
      // After opening, the first gmNext moves from 0 to 1 and returns grOK, the second moves to 2
      // and returns grEOF. A gmPrior from there comes back to 1 with grOK, and one more gives
      // grBOF.
      ++FPosition;
      return FPosition <= 1 ? grOK : grEOF;
    case gmPrior:
      --FPosition;
      return FPosition < 1 ? grBOF : grOK;
    default:
      return FPosition == 1 ? grOK : FPosition > 1 ? grEOF : grBOF;
  }
}

void TKSDBRecordDataSet::GetIndexInfo() {
  // Cleared before the cursor test, so an unbound dataset keeps no key fields of an earlier
  // cursor.
  FIndexFieldMap.fill(0);
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCaseInsIndex = false;
  if (FHandle == nullptr) return;
  // In physical navigation no index is current, so the definition at position 0 is used.
  const int32_t pos = FHandle->IsPhysicalNavigation() ? 0 : FHandle->IndexPos();
  const TKSDBIndexDefinition& d = FHandle->GetIndexDefinition(pos);
  FCaseInsIndex = d.KeyCaseInsensitive;
  // The map has 128 entries; the count is capped so that the loop cannot write past them.
  FIndexFieldCount = std::min<int32_t>(d.KeyFieldCount, static_cast<int32_t>(FIndexFieldMap.size()));
  for (int32_t k = 0; k < FIndexFieldCount; ++k) FIndexFieldMap[static_cast<size_t>(k)] = d.KeyFields[static_cast<size_t>(k)];
  FKeySize = static_cast<int16_t>(d.KeySize);
}

bool TKSDBRecordDataSet::GetIsIndexField(TField* Field) {
  // Fields that are not stored in the record, such as calculated ones, have no positive number and
  // cannot be key fields.
  if (Field->FieldNo() <= 0) return false;
  for (int32_t k = 0; k < FIndexFieldCount; ++k) {
    if (FIndexFieldMap[static_cast<size_t>(k)] == Field->FieldNo()) return true;
  }
  return false;
}

bool TKSDBRecordDataSet::GetFieldData(int FieldNo, void* Buffer) {
  TRecordBuffer record;
  if (FHandle == nullptr || !GetActiveRecordBuffer(record) || record == nullptr) return false;
  // The engine reports a null value through blank, and the method then returns false. Starting
  // from true makes the field null unless the engine says otherwise.
  bool blank = true;
  // The call must match the numbering InternalInitFieldDefs used, as the same number can mean
  // different fields in the two.
  if (FPhysicalFields) FHandle->GetPhysicalField(FieldNo, record, Buffer, blank);
  else FHandle->GetField(FieldNo, record, Buffer, blank);
  return !blank;
}

bool TKSDBRecordDataSet::GetFieldData(TField* Field, void* Buffer) { return GetFieldData(Field->FieldNo(), Buffer); }

void TKSDBRecordDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState s = State();
  // In other states the write is dropped without an error.
  if (s != dsEdit && s != dsInsert && s != dsSetKey) return;
  TRecordBuffer record;
  // A field without a positive number has no place in the record buffer; for it only the change
  // event below is sent.
  if (Field->FieldNo() > 0 && FHandle != nullptr && GetActiveRecordBuffer(record)) {
    if (FPhysicalFields) FHandle->PutPhysicalField(Field->FieldNo(), record, Buffer, false);
    else FHandle->PutField(Field->FieldNo(), record, Buffer, false, false);
  }
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
}

void TKSDBRecordDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  // The values before the change are what the engine compares against.
  if (State == dsOldValue) return;
  TKSDBBaseDataSet::SetStateFieldValue(State, Field, Value);
}


int32_t TKSDBRecordDataSet::RecordID() const {
  // With no record bound the ID is 0.
  return FRecordBuffer != nullptr ? TKSDBCursor::GetRecordID(FRecordBuffer) : 0;
}

std::string TKSDBRecordDataSet::RecordHash() const {
  if (FRecordBuffer == nullptr || FHandle == nullptr) return std::string();
  const TKSDBDigestBytes hash = FHandle->CalcRecordHash(FRecordBuffer);
  std::string text;
  // Room for two digits and the closing zero; a byte of 10 becomes 0A.
  char digits[3];
  for (uint8_t byte : hash) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

// ---------------------------------------------------------------------------
// TKSDBRecordComponent

TKSDBRecordComponent::TKSDBRecordComponent() : FRecordDataSet(std::make_unique<TKSDBRecordDataSet>(nullptr)) {}

TKSDBRecordComponent::~TKSDBRecordComponent() = default;

void TKSDBRecordComponent::Bind(TKSDBCursor* Cursor, uint32_t RecordNumber, uint8_t* RecordBuffer,
                       uint8_t* OldRecordBuffer, bool PhysicalFields) {
  FCursor = Cursor;
  // The platform's buffers are the bound buffer itself, so a new buffer
  // needs the dataset opened over it again.
  FRecordDataSet->Close();
  // The order matters: Close still works with the old cursor and buffers, and Open builds the
  // fields from the new ones.
  FRecordDataSet->SetRecord(Cursor, PhysicalFields, RecordNumber, RecordBuffer, OldRecordBuffer);
  FRecordDataSet->Open();
}

void TKSDBRecordComponent::BeginEdit() { FRecordDataSet->Edit(); }

void TKSDBRecordComponent::EndEdit() {
  // Ending an edit that was never begun does nothing.
  if (FRecordDataSet->State() != dsEdit) return;
  if (FRecordDataSet->Modified()) FRecordDataSet->Post();
  else FRecordDataSet->Cancel();
}

bool TKSDBRecordComponent::IsEditing() const { return FRecordDataSet->State() == dsEdit; }

void TKSDBRecordComponent::GetFieldNames(std::vector<std::string>& List) {
  List.clear();
  // Lists the dataset's field objects, so hidden fields, which get no definition, do not appear.
  for (int i = 0; i < FRecordDataSet->FieldCount(); ++i) List.push_back(FRecordDataSet->Fields()[i]->FieldName());
}

int TKSDBRecordComponent::RecNo() const { return FRecordDataSet->RecNo(); }

// Returns 0 until Bind has supplied a cursor.
uint16_t TKSDBRecordComponent::RecordSize() const { return FCursor != nullptr ? FCursor->RecordSize() : 0; }

}  // namespace ksdb
