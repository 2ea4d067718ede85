// The record component and its one-record dataset.
#include "engine/access/record.h"

#include <cstdio>

#include "engine/access/fielddefs.h"
#include "platform/runtime/classes.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

namespace {
constexpr const char* kBlobReadOnly = "Field '%s' cannot be modified";
}  // namespace

// ---------------------------------------------------------------------------
// TKSDBRecordDataSet

TKSDBRecordDataSet::~TKSDBRecordDataSet() {
  Destroying();
  try {
    Close();
  } catch (...) {
    // Nobody is left to hear of a failed close.
  }
}

void TKSDBRecordDataSet::SetRecord(TKSDBCursor* Cursor, bool PhysicalFields, uint32_t RecordNumber,
                                   uint8_t* RecordBuffer, uint8_t* OldRecordBuffer) {
  FCursor = Cursor;
  FPhysicalFields = PhysicalFields;
  FRecordNumber = RecordNumber;
  FRecordBuffer = RecordBuffer;
  FOldRecordBuffer = OldRecordBuffer;
}

bool TKSDBRecordDataSet::GetActiveRecordBuffer(TRecordBuffer& Buffer) {
  Buffer = State() == dsOldValue ? FOldRecordBuffer : FRecordBuffer;
  return true;
}

void TKSDBRecordDataSet::InternalInitFieldDefs() {
  ClearFieldDefs();
  if (FCursor == nullptr) return;
  const int32_t count = FPhysicalFields ? FCursor->PhysicalFieldCount() : FCursor->FieldCount();
  TKSDBFieldDefs converted(nullptr);
  for (int32_t n = 1; n <= count; ++n) {
    const TKSDBFieldDefinition* d =
        FPhysicalFields ? FCursor->GetPhysicalFieldDefinition(n) : FCursor->GetFieldDefinition(n);
    if (d == nullptr || d->Hidden) continue;
    TKSDBFieldDef* f = converted.AddFieldDef();
    KSDBDefinitionToFieldDef(*d, *f);
    AddFieldDefFromEngine(d->FieldNum, f->Name(), f->DataType(), static_cast<int>(f->Size()), f->Required());
  }
}

void TKSDBRecordDataSet::InternalOpen() {
  if (FCursor == nullptr) return;
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  GetIndexInfo();
  if (DefaultFields()) CreateFields();
  BindFields(true);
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
  if (FCursor == nullptr) return grError;
  switch (Mode) {
    case gmNext:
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
  FIndexFieldMap.fill(0);
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCaseInsIndex = false;
  if (FCursor == nullptr) return;
  const int32_t pos = FCursor->IsPhysicalNavigation() ? 0 : FCursor->IndexPos();
  const TKSDBIndexDefinition& d = FCursor->GetIndexDefinition(pos);
  FCaseInsIndex = d.KeyCaseInsensitive;
  FIndexFieldCount = std::min<int32_t>(d.KeyFieldCount, static_cast<int32_t>(FIndexFieldMap.size()));
  for (int32_t k = 0; k < FIndexFieldCount; ++k) FIndexFieldMap[static_cast<size_t>(k)] = d.KeyFields[static_cast<size_t>(k)];
  FKeySize = static_cast<int16_t>(d.KeySize);
}

bool TKSDBRecordDataSet::GetIsIndexField(TField* Field) {
  if (Field->FieldNo() <= 0) return false;
  for (int32_t k = 0; k < FIndexFieldCount; ++k) {
    if (FIndexFieldMap[static_cast<size_t>(k)] == Field->FieldNo()) return true;
  }
  return false;
}

bool TKSDBRecordDataSet::GetFieldData(int FieldNo, void* Buffer) {
  TRecordBuffer record;
  if (FCursor == nullptr || !GetActiveRecordBuffer(record) || record == nullptr) return false;
  bool blank = true;
  if (FPhysicalFields) FCursor->GetPhysicalField(FieldNo, record, Buffer, blank);
  else FCursor->GetField(FieldNo, record, Buffer, blank);
  return !blank;
}

bool TKSDBRecordDataSet::GetFieldData(TField* Field, void* Buffer) { return GetFieldData(Field->FieldNo(), Buffer); }

void TKSDBRecordDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState s = State();
  if (s != dsEdit && s != dsInsert && s != dsSetKey) return;
  TRecordBuffer record;
  if (Field->FieldNo() > 0 && FCursor != nullptr && GetActiveRecordBuffer(record)) {
    if (FPhysicalFields) FCursor->PutPhysicalField(Field->FieldNo(), record, Buffer, false);
    else FCursor->PutField(Field->FieldNo(), record, Buffer, false, false);
  }
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
}

void TKSDBRecordDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  // The values before the change are what the engine compares against.
  if (State == dsOldValue) return;
  TKSDBBaseDataSet::SetStateFieldValue(State, Field, Value);
}

int TKSDBRecordDataSet::GetBlobFieldData(int FieldNo, TBytes& Buffer) {
  TRecordBuffer record;
  if (FCursor == nullptr || !GetActiveRecordBuffer(record)) return 0;
  int32_t size = 0;
  FCursor->OpenBlob(FieldNo, record, 1, FPhysicalFields, false, size, false);
  try {
    if (size > 0) {
      if (Buffer.size() < static_cast<size_t>(size)) Buffer.resize(static_cast<size_t>(size));
      int32_t read = 0;
      FCursor->GetBlob(FieldNo, record, 0, Buffer.data(), size, read);
    }
  } catch (...) {
    FCursor->FreeBlob(FieldNo, record, FPhysicalFields, false);
    throw;
  }
  FCursor->FreeBlob(FieldNo, record, FPhysicalFields, false);
  return size;
}

std::unique_ptr<TStream> TKSDBRecordDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  if (Mode != bmRead) DatabaseError(Format(kBlobReadOnly, Field->DisplayName().c_str()));
  auto stream = std::make_unique<TMemoryStream>();
  TBytes bytes;
  const int size = GetBlobFieldData(Field->FieldNo(), bytes);
  if (size > 0) stream->WriteBuffer(bytes.data(), size);
  stream->SetPosition(0);
  return stream;
}

void TKSDBRecordDataSet::CloseBlob(TField* Field) {
  TRecordBuffer record;
  if (FCursor != nullptr && GetActiveRecordBuffer(record)) {
    FCursor->FreeBlob(Field->FieldNo(), record, FPhysicalFields, false);
  }
}

int32_t TKSDBRecordDataSet::RecordID() const {
  return FRecordBuffer != nullptr ? TKSDBCursor::GetRecordID(FRecordBuffer) : 0;
}

std::string TKSDBRecordDataSet::RecordHash() const {
  if (FRecordBuffer == nullptr || FCursor == nullptr) return std::string();
  const TKSDBDigestBytes hash = FCursor->CalcRecordHash(FRecordBuffer);
  std::string text;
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
  FRecordDataSet->SetRecord(Cursor, PhysicalFields, RecordNumber, RecordBuffer, OldRecordBuffer);
  FRecordDataSet->Open();
}

void TKSDBRecordComponent::BeginEdit() { FRecordDataSet->Edit(); }

void TKSDBRecordComponent::EndEdit() {
  if (FRecordDataSet->State() != dsEdit) return;
  if (FRecordDataSet->Modified()) FRecordDataSet->Post();
  else FRecordDataSet->Cancel();
}

bool TKSDBRecordComponent::IsEditing() const { return FRecordDataSet->State() == dsEdit; }

void TKSDBRecordComponent::GetFieldNames(std::vector<std::string>& List) {
  List.clear();
  for (int i = 0; i < FRecordDataSet->FieldCount(); ++i) List.push_back(FRecordDataSet->Fields()[i]->FieldName());
}

int TKSDBRecordComponent::RecNo() const { return FRecordDataSet->RecNo(); }

uint16_t TKSDBRecordComponent::RecordSize() const { return FCursor != nullptr ? FCursor->RecordSize() : 0; }

}  // namespace ksdb
