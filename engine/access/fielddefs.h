// Field and index definitions of a table component, and their conversions
// to and from the engine's 768-byte field and index definition records.
//
// The two type maps are not inverse: ftWideString is written as a plain
// string and reads back as ftString, ftFmtMemo reads back as ftMemo, engine
// type 13 reads as ftInteger.  A type change sets the type's default size;
// a size outside the rule of its type raises "Invalid field size".
//
// Index definitions name their key fields by the names of the table's field
// definitions; "RecordID" and "RecordHash" stand for the engine's record
// number and hash fields.  At most 128 key fields are kept; more are cut.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/ksdbcn/formats.h"
#include "platform/data/fielddefs.h"

namespace ksdb {

enum TFieldCharCase : uint8_t { fcNoChange, fcLowerCase, fcUpperCase };
// The component type of an engine type and subtype, and the engine type and
// subtype of a component type (0, 0 for a type the engine does not keep).
ks::TFieldType KSDBEngineTypeToFieldType(uint8_t dataType, uint8_t subType);
void KSDBFieldTypeToEngineType(ks::TFieldType fieldType, uint8_t& dataType, uint8_t& subType);
// The size a type gets when it is assigned.
int KSDBDefaultFieldSize(ks::TFieldType fieldType);
// Raises "Invalid field size" (no component prefix) when Size does not fit.
void KSDBCheckFieldSize(ks::TFieldType fieldType, uint32_t size);

class TKSDBFieldDefs;

class TKSDBFieldDef : public ks::TNamedItem {
 public:
  explicit TKSDBFieldDef(ks::TCollection* collection) : ks::TNamedItem(collection) {}
  std::string ClassName() const override { return "TKSDBFieldDef"; }

  int32_t FieldNo() const { return FFieldNo; }
  void SetFieldNo(int32_t value) { FFieldNo = value; }
  ks::TFieldType DataType() const { return FDataType; }
  // Sets the type's default size.
  void SetDataType(ks::TFieldType value);
  uint32_t Size() const { return FSize; }
  // Keeps the new size, then raises when it does not fit a known type.
  void SetSize(uint32_t value);
  ks::TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(ks::TFieldAttributes value);
  bool Required() const { return FAttributes.Contains(ks::faRequired); }
  void SetRequired(bool value);
  std::string DefaultValue, MinValue, MaxValue, Description;
  TFieldCharCase CharCase = fcNoChange;
  uint8_t Compression = 0;

  // The field class the collection's dataset chooses for the type (the
  // platform's own without a dataset); none outside a TKSDBFieldDefs.
  ks::TFieldClass FieldClass() const;
  // A field of FieldClass owned by Owner, named FieldName (or after the
  // definition), bound to the collection's dataset.  Raises "Field '%s' is
  // of an unknown type" without a class; a field that fails is freed.
  ks::TField* CreateField(ks::TComponent* owner, const std::string& fieldName = std::string()) const;

  // Copies from a TKSDBFieldDef (everything) or a platform field
  // definition (number, name, type, size, attributes).
  void Assign(const ks::TPersistent& source) override;

 protected:
  void AssignTo(ks::TPersistent& dest) const override;

 private:
  int32_t FFieldNo = 0;
  uint32_t FSize = 0;
  ks::TFieldType FDataType = ks::ftUnknown;
  ks::TFieldAttributes FAttributes;
};

class TKSDBFieldDefs : public ks::TDefCollection {
 public:
  explicit TKSDBFieldDefs(ks::TDataSet* dataSet, ks::TPersistent* owner = nullptr)
      : ks::TDefCollection(dataSet, owner) {}
  std::string ClassName() const override { return "TKSDBFieldDefs"; }
  TKSDBFieldDef* Items(int index) const { return static_cast<TKSDBFieldDef*>(TCollection::Items(index)); }
  TKSDBFieldDef* AddFieldDef() { return static_cast<TKSDBFieldDef*>(TCollection::Add()); }
  TKSDBFieldDef* InsertFieldDef(int insertPos) { return static_cast<TKSDBFieldDef*>(TCollection::Insert(insertPos)); }
  // A failed Add or Insert leaves the collection as it was.
  TKSDBFieldDef* Add(const std::string& name, ks::TFieldType dataType, uint32_t size = 0, bool required = false,
                     const std::string& defaultValue = {}, const std::string& minValue = {},
                     const std::string& maxValue = {}, const std::string& description = {},
                     TFieldCharCase charCase = fcNoChange, uint8_t compression = 0);
  TKSDBFieldDef* Add(int32_t fieldNo, const std::string& name, ks::TFieldType dataType, uint32_t size = 0,
                     bool required = false, const std::string& defaultValue = {},
                     const std::string& minValue = {}, const std::string& maxValue = {},
                     const std::string& description = {}, TFieldCharCase charCase = fcNoChange,
                     uint8_t compression = 0);
  TKSDBFieldDef* Insert(int insertPos, const std::string& name, ks::TFieldType dataType, uint32_t size = 0,
                        bool required = false, const std::string& defaultValue = {},
                        const std::string& minValue = {}, const std::string& maxValue = {},
                        const std::string& description = {}, TFieldCharCase charCase = fcNoChange,
                        uint8_t compression = 0);
  TKSDBFieldDef* Insert(int insertPos, int32_t fieldNo, const std::string& name, ks::TFieldType dataType,
                        uint32_t size = 0, bool required = false, const std::string& defaultValue = {},
                        const std::string& minValue = {}, const std::string& maxValue = {},
                        const std::string& description = {}, TFieldCharCase charCase = fcNoChange,
                        uint8_t compression = 0);
  // Raises "Field '%s' not found" with the dataset's name.
  TKSDBFieldDef* Find(const std::string& name) const;
  // Brings the definitions up to date with the dataset: its platform
  // definitions are read again when these are stale, and these with them.
  void Update();

 protected:
  using TDefCollection::Update;  // the collection's change report, beside the public Update()
  std::unique_ptr<ks::TCollectionItem> CreateItem() override { return std::make_unique<TKSDBFieldDef>(this); }

 private:
  std::string DataSetName() const;
};

// The platform's index definition with the engine's rules on its fields:
// the platform's members Fields (the field expression), DescFields and
// Options hold the state, so the platform's lookups by fields see it.
class TKSDBIndexDef : public ks::TIndexDef {
 public:
  explicit TKSDBIndexDef(ks::TCollection* collection) : ks::TIndexDef(collection) {}
  std::string ClassName() const override { return "TKSDBIndexDef"; }

  const std::string& FieldExpression() const { return ks::TIndexDef::Fields; }
  // Empty for an expression index.
  std::string Fields() const;
  void SetFields(const std::string& value);
  const std::string& DescFields() const { return ks::TIndexDef::DescFields; }
  // A non-empty text adds ixDescending; clearing it leaves the option.
  void SetDescFields(const std::string& value);
  ks::TIndexOptions Options() const { return ks::TIndexDef::Options; }
  // ixDescending with no DescFields makes every field descending.
  void SetOptions(ks::TIndexOptions value);
  TIndexCompression Compression = icNone;
  bool NoKeyStatistics = false;
  // The name, or "<Primary>" for the unnamed primary index.
  std::string DisplayName() const override;
  void Assign(const ks::TPersistent& source) override;

 protected:
  void AssignTo(ks::TPersistent& dest) const override;
};

class TKSDBIndexDefs : public ks::TIndexDefs {
 public:
  explicit TKSDBIndexDefs(ks::TDataSet* dataSet, ks::TPersistent* owner = nullptr)
      : ks::TIndexDefs(dataSet, owner) {}
  std::string ClassName() const override { return "TKSDBIndexDefs"; }
  TKSDBIndexDef* Items(int index) const { return static_cast<TKSDBIndexDef*>(TCollection::Items(index)); }
  TKSDBIndexDef* AddIndexDef() { return static_cast<TKSDBIndexDef*>(TCollection::Add()); }
  // Raises "Duplicate index name '%s'" with the dataset's name.
  TKSDBIndexDef* Add(const std::string& name, const std::string& fields, ks::TIndexOptions options,
                     const std::string& descFields = {}, TIndexCompression compression = icNone,
                     bool noKeyStatistics = false);
  // Raises "Index '%s' not found" with the dataset's name.
  TKSDBIndexDef* Find(const std::string& name) const {
    return static_cast<TKSDBIndexDef*>(ks::TIndexDefs::Find(name));
  }
  // The platform's two passes: exact, then the first index that begins
  // with these fields; none when nothing fits.
  TKSDBIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive) const {
    return static_cast<TKSDBIndexDef*>(ks::TIndexDefs::GetIndexForFields(fields, caseInsensitive));
  }
  // Raises "No index for fields '%s'" with the dataset's name.
  TKSDBIndexDef* FindIndexForFields(const std::string& fields) const {
    return static_cast<TKSDBIndexDef*>(ks::TIndexDefs::FindIndexForFields(fields));
  }

 protected:
  std::unique_ptr<ks::TCollectionItem> CreateItem() override { return std::make_unique<TKSDBIndexDef>(this); }
};

// Conversions with the engine records; texts are cut to their record field.
void KSDBFieldDefToDefinition(TKSDBFieldDefinition& definition, const std::string& name,
                              ks::TFieldType dataType, uint32_t size, bool required,
                              const std::string& defaultValue, const std::string& minValue,
                              const std::string& maxValue, const std::string& description,
                              TFieldCharCase charCase, uint8_t compression, int32_t fieldNo);
void KSDBFieldDefToDefinition(TKSDBFieldDefinition& definition, const TKSDBFieldDef& fieldDef);
// Fills Dest (its name, type, size and the rest) from the engine record.
void KSDBDefinitionToFieldDef(const TKSDBFieldDefinition& definition, TKSDBFieldDef& dest);
// Key fields resolve by FieldDefs; an unknown name raises "Field '%s' not found".
void KSDBIndexDefToDefinition(TKSDBIndexDefinition& definition, const std::string& name,
                              const std::string& fields, ks::TIndexOptions options,
                              const std::string& descFields, TIndexCompression compression,
                              bool noKeyStatistics, const TKSDBFieldDefs& fieldDefs);
void KSDBIndexDefToDefinition(TKSDBIndexDefinition& definition, const TKSDBIndexDef& indexDef,
                              const TKSDBFieldDefs& fieldDefs);
// Key field numbers name the field definition at that 1-based position;
// numbers past the last definition are skipped.
void KSDBDefinitionToIndexDef(const TKSDBIndexDefinition& definition, bool isSecondary,
                              const TKSDBFieldDefs& fieldDefs, TKSDBIndexDef& dest);

}  // namespace ksdb
