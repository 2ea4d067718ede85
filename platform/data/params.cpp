/*
 * Keeps statement parameters as a field type paired with a Variant, and moves them to and from
 * dataset fields. SetValue infers a type only for an untyped parameter, while the typed setters
 * and the field path overwrite the type. Storing an empty Variant through SetValue or a field
 * turns it into null. List access by several names goes through ParamByName, so an unknown name
 * ends in a database error. Changing the type drops the value but leaves Bound as it was.
 */
#include "platform/data/params.h"

#include "platform/data/dbconsts.h"
#include "platform/data/fielddefs.h"
#include "platform/data/fields.h"

namespace ks {

// A type not listed gives ftUnknown, so SetValue leaves such a parameter untyped and a later value
// can still type it.
TFieldType VarTypeToDataType(TVarType t) {
  switch (t) {
    case varSmallint: return ftSmallint;
    case varInteger:
    case varByte: return ftInteger;
    case varWord: return ftWord;
    // An unsigned 32-bit value such as 4294967295 does not fit a signed 32-bit integer, hence the
    // 64-bit type.
    case varLongWord:
    case varInt64: return ftLargeint;
    case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    case varString: return ftString;
    default: return ftUnknown;
  }
}

void TParam::SetDataType(TFieldType t) {
  dataType_ = t;
  // A value of another type would be misread: start empty.
  value_ = Variant::Null();
}

void TParam::SetTyped(TFieldType t, Variant v) {
  dataType_ = t;
  value_ = std::move(v);
  Bound = true;
}

void TParam::SetValue(const Variant& v) {
  // The type is inferred once: an untyped parameter given integer 5 becomes ftInteger, and a
  // string stored later replaces the value but not the type.
  if (dataType_ == ftUnknown && !v.IsClear()) dataType_ = VarTypeToDataType(v.VarType());
  value_ = v.IsEmpty() ? Variant::Null() : v;
  Bound = true;
}

int32_t TParam::AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
int64_t TParam::AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
bool TParam::AsBoolean() const { return IsNull() ? false : value_.AsBoolean(); }
double TParam::AsFloat() const { return IsNull() ? 0 : value_.AsDouble(); }
Currency TParam::AsCurrency() const { return IsNull() ? Currency() : value_.AsCurrency(); }
TDateTime TParam::AsDateTime() const { return IsNull() ? 0 : value_.AsDateTime(); }

std::string TParam::AsString() const {
  if (IsNull()) return std::string();
  // The declared type decides here, not the type of the Variant held.
  if (dataType_ == ftBoolean) return value_.AsBoolean() ? "True" : "False";
  return value_.AsString();
}

void TParam::AssignField(const TField& field) {
  if (name_.empty()) name_ = field.FieldName();
  AssignFieldValue(field, field.Value());
}

void TParam::AssignFieldValue(const TField& field, const Variant& value) {
  TFieldType t = field.DataType();
  dataType_ = t == ftAutoInc ? ftInteger : t;
  Size = field.Size();
  value_ = value.IsEmpty() ? Variant::Null() : value;
  Bound = true;
}

void TParam::Assign(const TPersistent& source) {
  if (auto* p = dynamic_cast<const TParam*>(&source)) {
    dataType_ = p->dataType_;
    value_ = p->value_;
    Bound = p->Bound;
    name_ = p->name_;
    ParamType = p->ParamType;
    Size = p->Size;
    Precision = p->Precision;
    NumericScale = p->NumericScale;
    return;
  }
  if (auto* f = dynamic_cast<const TField*>(&source)) {
    AssignField(*f);
    return;
  }
  TCollectionItem::Assign(source);
}

void TParam::AssignTo(TPersistent& dest) const {
  if (auto* f = dynamic_cast<TField*>(&dest)) {
    f->SetValue(value_);
    return;
  }
  TCollectionItem::AssignTo(dest);
}

TParam* TParams::CreateParam(TFieldType type, const std::string& name, TParamType paramType) {
  TParam* p = AddParam();
  p->SetName(name);
  p->SetDataType(type);
  p->ParamType = paramType;
  return p;
}

TParam* TParams::FindParam(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Name(), name)) return Items(i);
  return nullptr;
}

// ParamValues and SetParamValues dereference the result untested, so they depend on DatabaseError
// raising.
TParam* TParams::ParamByName(const std::string& name) const {
  TParam* p = FindParam(name);
  if (!p) {
    auto* owner = dynamic_cast<TComponent*>(GetOwner());
    DatabaseError(Format(dbconsts::SParameterNotFound, name.c_str()), owner ? owner->Name() : std::string());
  }
  return p;
}

// One name gives the plain value, while "A;B" gives an array of two in the order of the names.
Variant TParams::ParamValues(const std::string& names) const {
  std::vector<Variant> values;
  size_t pos = 0;
  while (pos < names.size()) values.push_back(ParamByName(ExtractFieldName(names, pos))->Value());
  if (values.size() == 1) return values[0];
  return Variant::Array(std::move(values));
}

void TParams::SetParamValues(const std::string& names, const Variant& value) {
  // All names are resolved before anything is stored, so an unknown name raises with no parameter
  // changed.
  std::vector<TParam*> list;
  size_t pos = 0;
  while (pos < names.size()) list.push_back(ParamByName(ExtractFieldName(names, pos)));
  if (list.size() == 1 && !value.IsArray()) {
    list[0]->SetValue(value);
    return;
  }
  // Element i goes to the i-th name, so the array needs one element per name. A single name given
  // an array takes element 0.
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetValue(value[static_cast<int>(i)]);
}

void TParams::AssignValues(const TParams& source) {
  for (int i = 0; i < source.Count(); ++i) {
    TParam* p = FindParam(source.Items(i)->Name());
    // Assign copies the name, type, Bound and sizes along with the value, so a parameter "ID"
    // matched by a source "id" is renamed "id".
    if (p) p->Assign(*source.Items(i));
  }
}

// Compares by position, and names with regard to case, unlike FindParam. Size, Precision and
// NumericScale do not count.
bool TParams::IsEqual(const TParams& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TParam* a = Items(i);
    const TParam* b = other.Items(i);
    if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->ParamType != b->ParamType ||
        a->Bound != b->Bound || !VarSameValue(a->Value(), b->Value()))
      return false;
  }
  return true;
}

void TParams::Assign(const TPersistent& source) {
  if (dynamic_cast<const TParams*>(&source)) {
    TCollection::Assign(source);
    return;
  }
  TOwnedCollection::Assign(source);
}

}  // namespace ks
