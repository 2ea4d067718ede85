// The parameters of a query: the markers of its SQL text and the values the
// application gives them.
//
// TKSDBParams is a collection of TKSDBParam.  A name may occur more than
// once (a marker repeated in the text gives one item per marker); type and
// value then live in the first item of that name, and every item of the
// name reads and writes through it, so one AsInteger fills every marker.
//
// ScanStatement reads one statement of a text, replaces its markers by "?"
// and (on request) makes one item per marker.  BuildParamDefinitions packs
// the list into the engine's form: one field definition per parameter and
// one record buffer (a null-flag byte, then the value, per parameter, back
// to back), long values in blocks of their own referenced by position.
// LoadFromParamDefinitions reads that form back.
//
// Errors are EDatabaseError, prefixed with the owning component's name
// where a parameter is looked up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/ksdbsql/parameter_block.h"
#include "engine/storage/ksdbcn/formats.h"
#include "platform/data/dbtypes.h"
#include "platform/runtime/classes.h"
#include "platform/runtime/collections.h"
#include "platform/runtime/variant.h"

namespace ks {
class TField;
class TParams;
}  // namespace ks

namespace ksdb {

class TKSDBParams;

inline constexpr const char* SNoParameterType = "No parameter type for parameter '%s'";
inline constexpr const char* SUnknownParamType = "Field '%s' is of an unknown type";
inline constexpr const char* SUnsupportedParamType = "Field '%s' is of an unsupported type";
inline constexpr const char* STooManyParameters = "Too many parameters (1023)";
inline constexpr const char* SParamValuesTooLarge = "Parameter values exceed 65535 bytes";

// The most parameters of one statement and the largest record buffer.
inline constexpr int KSDB_MAX_PARAMS = 1023;
inline constexpr size_t KSDB_MAX_PARAM_BUFFER = 65535;
// Text longer than this goes to the engine as a memo BLOB.
inline constexpr size_t KSDB_MAX_STRING_PARAM = 512;

class TKSDBParam : public ks::TCollectionItem {
 public:
  explicit TKSDBParam(ks::TCollection* Collection) : ks::TCollectionItem(Collection) {}
  std::string ClassName() const override { return "TKSDBParam"; }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  std::string DisplayName() const override { return FName.empty() ? TCollectionItem::DisplayName() : FName; }
  ks::TFieldType DataType() const { return Ref()->FDataType; }
  // Clears the value.
  void SetDataType(ks::TFieldType Value);
  const ks::Variant& Value() const { return Ref()->FData; }
  // A parameter without a type takes the value's.
  void SetValue(const ks::Variant& Value);
  bool IsNull() const;
  void Clear();
  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }

  // The setters set the type, then the value; the getters give 0, false or
  // "" for a null parameter.
  int32_t AsInteger() const;
  void SetAsInteger(int32_t Value) { SetTyped(ks::ftInteger, ks::Variant(Value)); }
  int32_t AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(int32_t Value) { SetTyped(ks::ftSmallint, ks::Variant(Value)); }
  int32_t AsWord() const { return AsInteger(); }
  void SetAsWord(int32_t Value) { SetTyped(ks::ftWord, ks::Variant(Value)); }
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t Value) { SetTyped(ks::ftLargeint, ks::Variant(Value)); }
  bool AsBoolean() const;
  void SetAsBoolean(bool Value) { SetTyped(ks::ftBoolean, ks::Variant(Value)); }
  double AsFloat() const;
  void SetAsFloat(double Value) { SetTyped(ks::ftFloat, ks::Variant(Value)); }
  ks::Currency AsCurrency() const;
  void SetAsCurrency(ks::Currency Value) { SetTyped(ks::ftCurrency, ks::Variant(Value)); }
  ks::Currency AsBCD() const { return AsCurrency(); }
  void SetAsBCD(ks::Currency Value) { SetTyped(ks::ftBCD, ks::Variant(Value)); }
  ks::TDateTime AsDateTime() const;
  void SetAsDateTime(ks::TDateTime Value) { SetTyped(ks::ftDateTime, ks::Variant::FromDateTime(Value)); }
  ks::TDateTime AsDate() const { return AsDateTime(); }
  void SetAsDate(ks::TDateTime Value) { SetTyped(ks::ftDate, ks::Variant::FromDateTime(Value)); }
  ks::TDateTime AsTime() const { return AsDateTime(); }
  void SetAsTime(ks::TDateTime Value) { SetTyped(ks::ftTime, ks::Variant::FromDateTime(Value)); }
  // "True" or "False" for a Boolean parameter.
  std::string AsString() const;
  void SetAsString(const std::string& Value) { SetTyped(ks::ftString, ks::Variant(Value)); }
  std::string AsMemo() const;
  void SetAsMemo(const std::string& Value) { SetTyped(ks::ftMemo, ks::Variant(Value)); }
  std::string AsBlob() const;
  void SetAsBlob(const std::string& Value) { SetTyped(ks::ftBlob, ks::Variant(Value)); }
  std::string Text() const { return AsString(); }
  // Stores the text without changing the type.
  void SetText(const std::string& Value) { SetValue(ks::Variant(Value)); }

  // From a TKSDBParam or a platform parameter (type, value, Bound, name), a
  // field (AssignField), a string list (AsMemo), a table or query (its
  // table image as ftBlob) or an object that writes itself to a stream
  // (ftGraphic).  AssignTo a table or query loads the value as a table
  // image into it.
  void Assign(const ks::TPersistent& Source) override;
  // The field's type (a fixed-width string field gives ftFixedChar, a memo
  // longer than 512 ftString) and Value; Bound.
  void AssignFieldValue(const ks::TField* Field, const ks::Variant& Value);
  // AssignFieldValue with the field's value, and the field's name.
  void AssignField(const ks::TField* Field);

  // The value in the engine's buffer layout; BLOB types give their bytes.
  size_t GetDataSize() const;
  void GetData(uint8_t* Buffer) const;
  void SetData(const uint8_t* Buffer);
  void SetBlobData(const void* Buffer, size_t Size);

  // The whole stream (from its start) as the value, typed BlobType.
  void LoadFromStream(ks::TStream& Stream, ks::TFieldType BlobType);
  void LoadFromFile(const std::string& FileName, ks::TFieldType BlobType);
  // AsString from the stream's start, without terminator.
  void SaveToStream(ks::TStream& Stream) const;
  void SaveToFile(const std::string& FileName) const;

 protected:
  void AssignTo(ks::TPersistent& Dest) const override;

 private:
  friend class TKSDBParams;
  // The first item of the collection with this name: the one that holds
  // the type and the value.
  TKSDBParam* Ref() const;
  void SetTyped(ks::TFieldType Type, ks::Variant Value);
  // Raises the unknown- or unsupported-type error for this parameter.
  void CheckDataType() const;
  std::string OwnerName() const;

  mutable TKSDBParam* FParamRef = nullptr;
  ks::Variant FData;
  bool FNull = true;
  std::string FName;
  ks::TFieldType FDataType = ks::ftUnknown;
  bool FBound = false;
};

// A packed parameter list: what BuildParamDefinitions hands the statement.
// Every block belongs to the object, so nothing outlives it.
struct TKSDBPackedParams {
  std::vector<TKSDBFieldDefinition> Definitions;
  std::vector<const TKSDBFieldDefinition*> DefinitionList;
  std::vector<uint8_t> RecordBuffer;
  std::vector<std::string> Blobs;
  // The block as the statement reads it (valid while this object lives and
  // is not changed).
  TKSDBParameterBlock Block() const;
  void Clear();
};

class TKSDBParams : public ks::TOwnedCollection {
 public:
  explicit TKSDBParams(ks::TPersistent* Owner = nullptr) : ks::TOwnedCollection(Owner) {}
  std::string ClassName() const override { return "TKSDBParams"; }

  // The item's referenced parameter (the first of its name).
  TKSDBParam* Items(int Index) const;
  TKSDBParam* operator[](int Index) const { return Items(Index); }
  // The item itself.
  TKSDBParam* Item(int Index) const { return static_cast<TKSDBParam*>(TCollection::Items(Index)); }
  TKSDBParam* AddParam() { return static_cast<TKSDBParam*>(TCollection::Add()); }
  TKSDBParam* CreateParam(ks::TFieldType FldType, const std::string& ParamName);
  TKSDBParam* FindParam(const std::string& Value) const;
  // Raises "Parameter '%s' not found" (prefixed with the owner's name).
  TKSDBParam* ParamByName(const std::string& Value) const;
  // Names separated by ";" read and write an array.
  ks::Variant ParamValues(const std::string& ParamName) const;
  void SetParamValues(const std::string& ParamName, const ks::Variant& Value);
  // For each parameter of Value, the one of this list with its name (if
  // any) is assigned from it.
  void AssignValues(const TKSDBParams& Value);
  void AssignValues(const ks::TParams& Value);
  bool IsEqual(const TKSDBParams& Value) const;
  // From a TKSDBParams or a platform parameter list.
  void Assign(const ks::TPersistent& Source) override;

  // Scans one statement of Text from Pos (1-based; it moves to the next
  // statement).  LastTextLine/LastTextColumn receive where the statement
  // began, TextLine/TextColumn where the next one begins.  With
  // CreateParams the list is cleared and gets one item per marker.
  void ScanStatement(const std::string& Text, uint32_t& Pos, uint32_t& TextLine, uint32_t& TextColumn,
                     uint32_t& LastTextLine, uint32_t& LastTextColumn, bool CreateParams,
                     std::string& StatementText);
  // Packs the list (cleared first); returns the count.  The limits and the
  // types are checked before anything is allocated; on any failure Packed
  // is left empty.
  uint16_t BuildParamDefinitions(TKSDBPackedParams& Packed) const;
  // Rebuilds the list from packed definitions and their buffer.
  void LoadFromParamDefinitions(uint16_t Count, const TKSDBFieldDefinition* const* ParamDefinitions,
                                const TKSDBParameterBlock& Parameters);
  void LoadFromParamDefinitions(uint16_t Count, const TKSDBFieldDefinition* ParamDefinitions,
                                const TKSDBParameterBlock& Parameters);

 protected:
  std::unique_ptr<ks::TCollectionItem> CreateItem() override { return std::make_unique<TKSDBParam>(this); }
  void Update(ks::TCollectionItem* Item) override;
  void Notify(ks::TCollectionItem* Item, ks::TCollectionNotification Action) override;
  void AssignTo(ks::TPersistent& Dest) const override;

 private:
  friend class TKSDBParam;
  friend class TKSDBQuery;
  void ClearReferences() const;
};

// The type a "::TYPE" suffix names; ftUnknown for an unknown name.
ks::TFieldType KSDBParamTypeByName(const std::string& TypeName);

}  // namespace ksdb
