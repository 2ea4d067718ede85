// The record component: the platform's field objects over one engine record
// buffer, without a table open in the component layer.
//
// The engine hands a single record to application code (a record trigger, a
// cached-update error) bound into a TKSDBRecordComponent.  TKSDBRecordDataSet shows
// exactly that record: reading a field reads the bound buffer (the old
// buffer while old values are read), and writing one, allowed only while
// editing, goes straight into the bound buffer, which the engine then uses.
// Posting only ends the edit state.  Field numbers are the cursor's or,
// with physical numbering, the table's stored field numbers; hidden fields
// are never offered.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/dataset.h"
#include "engine/storage/ksdblb/base.h"

namespace ksdb {

class TKSDBRecordDataSet : public TKSDBBaseDataSet {
 public:
  explicit TKSDBRecordDataSet(ks::TComponent* Owner) : TKSDBBaseDataSet(Owner) {}
  ~TKSDBRecordDataSet() override;
  std::string ClassName() const override { return "TKSDBRecordDataSet"; }

  // The cursor, numbering and buffers of the next open (not owned).
  void SetRecord(TKSDBCursor* Cursor, bool PhysicalFields, uint32_t RecordNumber, uint8_t* RecordBuffer,
                 uint8_t* OldRecordBuffer);
  bool GetActiveRecordBuffer(ks::TRecordBuffer& Buffer) override;
  bool UsesPhysicalFields() const override { return FPhysicalFields; }
  int32_t RecordID() const;
  // 32 upper-case hexadecimal digits.
  std::string RecordHash() const;
  uint8_t* RecordBuffer() const { return FRecordBuffer; }

  using ks::TDataSet::GetFieldData;
  using ks::TDataSet::SetFieldData;
  bool GetFieldData(ks::TField* Field, void* Buffer) override;
  bool GetFieldData(int FieldNo, void* Buffer) override;
  void SetFieldData(ks::TField* Field, const void* Buffer) override;
  void SetStateFieldValue(ks::TDataSetState State, ks::TField* Field, const ks::Variant& Value) override;

 protected:
  virtual void ClearFieldDefs() { FieldDefs().Clear(); }

  ks::TRecordBuffer AllocRecordBuffer() override { return FRecordBuffer; }
  void FreeRecordBuffer(ks::TRecordBuffer& Buffer) override { Buffer = nullptr; }
  void GetBookmarkData(ks::TRecordBuffer, ks::TBookmark&) override {}
  void SetBookmarkData(ks::TRecordBuffer, const ks::TBookmark&) override {}
  ks::TBookmarkFlag GetBookmarkFlag(ks::TRecordBuffer) override { return ks::bfCurrent; }
  void SetBookmarkFlag(ks::TRecordBuffer, ks::TBookmarkFlag) override {}
  ks::TGetResult GetRecord(ks::TRecordBuffer Buffer, ks::TGetMode Mode, bool DoCheck) override;
  int GetRecordSize() override { return FHandle != nullptr ? FHandle->RecordSize() : 0; }
  int GetRecordCount() override { return 1; }
  int GetRecNo() override { return static_cast<int>(FRecordNumber); }
  bool GetCanModify() override { return true; }
  bool GetIsIndexField(ks::TField* Field) override;
  void InternalAddRecord(ks::TRecordBuffer, bool) override {}
  void InternalClose() override;
  void InternalDelete() override {}
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalGotoBookmark(const ks::TBookmark&) override {}
  void InternalInitFieldDefs() override;
  void InternalInitRecord(ks::TRecordBuffer) override {}
  void InternalOpen() override;
  void InternalPost() override {}
  void InternalSetToRecord(ks::TRecordBuffer) override {}
  bool IsCursorOpen() const override { return FHandle != nullptr; }

 private:
  void GetIndexInfo();

  bool FPhysicalFields = false;
  int32_t FPosition = 0;
  std::array<uint16_t, 128> FIndexFieldMap{};
  bool FCaseInsIndex = false;
  int16_t FKeySize = 0;
  uint32_t FRecordNumber = 0;
  uint8_t* FRecordBuffer = nullptr;
  uint8_t* FOldRecordBuffer = nullptr;
  int32_t FIndexFieldCount = 0;
};

// Kept by the engine cursor it serves (one for triggers, one for cache
// errors) and freed with it.
class TKSDBRecordComponent : public TKSDBBaseObject {
 public:
  TKSDBRecordComponent();
  ~TKSDBRecordComponent() override;
  TKSDBRecordComponent(const TKSDBRecordComponent&) = delete;
  TKSDBRecordComponent& operator=(const TKSDBRecordComponent&) = delete;

  // Shows the record in RecordBuffer (OldRecordBuffer its values before the
  // change) of Cursor's table.
  void Bind(TKSDBCursor* Cursor, uint32_t RecordNumber, uint8_t* RecordBuffer, uint8_t* OldRecordBuffer,
            bool PhysicalFields);
  void BeginEdit();
  // Posts a modified record (its values are in the bound buffer), else
  // cancels.
  void EndEdit();
  bool IsEditing() const;

  int FieldCount() const { return FRecordDataSet->FieldCount(); }
  ks::TFields& Fields() { return FRecordDataSet->Fields(); }
  ks::TField* FieldByName(const std::string& FieldName) const { return FRecordDataSet->FieldByName(FieldName); }
  ks::TField* FindField(const std::string& FieldName) const { return FRecordDataSet->FindField(FieldName); }
  ks::Variant GetFieldValue(const std::string& FieldNames) const { return FRecordDataSet->FieldValues(FieldNames); }
  void SetFieldValue(const std::string& FieldNames, const ks::Variant& Value) {
    FRecordDataSet->SetFieldValues(FieldNames, Value);
  }
  int GetBlobFieldData(int FieldNo, ks::TBytes& Buffer) { return FRecordDataSet->GetBlobFieldData(FieldNo, Buffer); }
  void GetFieldNames(std::vector<std::string>& List);
  bool Modified() const { return FRecordDataSet->Modified(); }
  int RecNo() const;
  int32_t RecordID() const { return FRecordDataSet->RecordID(); }
  std::string RecordHash() const { return FRecordDataSet->RecordHash(); }
  uint16_t RecordSize() const;
  TKSDBRecordDataSet& RecordDataSet() { return *FRecordDataSet; }

 private:
  std::unique_ptr<TKSDBRecordDataSet> FRecordDataSet;
  TKSDBCursor* FCursor = nullptr;
};

}  // namespace ksdb
