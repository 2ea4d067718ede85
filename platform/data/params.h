// Parameters: named, typed values handed to a statement or procedure.
//
// A TParam holds a field type, a parameter type, a Variant value and the
// Bound flag (set by every assignment of a value).  The typed setters set
// DataType as well (AsInteger gives ftInteger, AsString ftString, ...); the
// getters convert the value with the Variant conversions, a null parameter
// giving 0, false or "".  TParams finds parameters by name without regard to
// case.
#pragma once

#include <string>
#include <vector>

#include "platform/data/dbtypes.h"
#include "platform/runtime/collections.h"
#include "platform/runtime/variant.h"

namespace ks {

class TField;
class TParams;

class TParam : public TCollectionItem {
 public:
  explicit TParam(TCollection* collection) : TCollectionItem(collection) {}
  std::string ClassName() const override { return "TParam"; }

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  std::string DisplayName() const override { return name_.empty() ? TCollectionItem::DisplayName() : name_; }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType t);
  TParamType ParamType = ptUnknown;
  bool Bound = false;
  int Size = 0;
  int Precision = 0;
  int NumericScale = 0;

  bool IsNull() const { return value_.IsClear(); }
  void Clear() { value_ = Variant::Null(); }
  const Variant& Value() const { return value_; }
  // Stores the value; a parameter without a type takes the value's type.
  void SetValue(const Variant& v);

  int32_t AsInteger() const;
  void SetAsInteger(int32_t v) { SetTyped(ftInteger, Variant(v)); }
  int32_t AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(int32_t v) { SetTyped(ftSmallint, Variant(v)); }
  int32_t AsWord() const { return AsInteger(); }
  void SetAsWord(int32_t v) { SetTyped(ftWord, Variant(v)); }
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t v) { SetTyped(ftLargeint, Variant(v)); }
  bool AsBoolean() const;
  void SetAsBoolean(bool v) { SetTyped(ftBoolean, Variant(v)); }
  double AsFloat() const;
  void SetAsFloat(double v) { SetTyped(ftFloat, Variant(v)); }
  Currency AsCurrency() const;
  void SetAsCurrency(Currency v) { SetTyped(ftCurrency, Variant(v)); }
  Currency AsBCD() const { return AsCurrency(); }
  void SetAsBCD(Currency v) { SetTyped(ftBCD, Variant(v)); }
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime v) { SetTyped(ftDateTime, Variant::FromDateTime(v)); }
  TDateTime AsDate() const { return AsDateTime(); }
  void SetAsDate(TDateTime v) { SetTyped(ftDate, Variant::FromDateTime(v)); }
  TDateTime AsTime() const { return AsDateTime(); }
  void SetAsTime(TDateTime v) { SetTyped(ftTime, Variant::FromDateTime(v)); }
  // "True" or "False" for Boolean parameters.
  std::string AsString() const;
  void SetAsString(const std::string& v) { SetTyped(ftString, Variant(v)); }
  std::string AsMemo() const { return AsString(); }
  void SetAsMemo(const std::string& v) { SetTyped(ftMemo, Variant(v)); }
  std::string AsBlob() const { return AsString(); }
  void SetAsBlob(const std::string& v) { SetTyped(ftBlob, Variant(v)); }

  // Takes the field's type and value (its name too when this one has none).
  void AssignField(const TField& field);
  void AssignFieldValue(const TField& field, const Variant& value);
  // From another parameter: type, value, Bound, name, parameter type.
  void Assign(const TPersistent& source) override;

 protected:
  void AssignTo(TPersistent& dest) const override;

 private:
  void SetTyped(TFieldType t, Variant v);
  std::string name_;
  TFieldType dataType_ = ftUnknown;
  Variant value_ = Variant::Null();
};

class TParams : public TOwnedCollection {
 public:
  explicit TParams(TPersistent* owner = nullptr) : TOwnedCollection(owner) {}
  std::string ClassName() const override { return "TParams"; }
  TParam* Items(int index) const { return static_cast<TParam*>(TCollection::Items(index)); }
  TParam* operator[](int index) const { return Items(index); }
  TParam* AddParam() { return static_cast<TParam*>(TCollection::Add()); }
  TParam* CreateParam(TFieldType type, const std::string& name, TParamType paramType);
  TParam* FindParam(const std::string& name) const;
  // Raises "Parameter '%s' not found" (prefixed with the owning component's name).
  TParam* ParamByName(const std::string& name) const;
  // Names separated by ";".
  Variant ParamValues(const std::string& names) const;
  void SetParamValues(const std::string& names, const Variant& value);
  // For each parameter of `source`, the one of this list with its name (if
  // any) takes its value; parameters without a counterpart keep theirs.
  void AssignValues(const TParams& source);
  bool IsEqual(const TParams& other) const;
  void Assign(const TPersistent& source) override;

 protected:
  std::unique_ptr<TCollectionItem> CreateItem() override { return std::make_unique<TParam>(this); }
};

// The field type of a Variant's value (ftString for text, ...).
TFieldType VarTypeToDataType(TVarType t);

}  // namespace ks
