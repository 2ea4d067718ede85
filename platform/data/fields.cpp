/*
 * Gives typed access to the values in a dataset's records. TField passes raw bytes to and from the
 * dataset through GetData and SetData, and the derived classes convert them to strings, numbers,
 * dates and variants; BLOB fields use the dataset's streams for their content instead. A null
 * reads as a neutral value such as 0 or an empty string, so IsNull or Value is needed to tell it
 * apart. A field's dataset, name, kind and size may change only while the dataset's CheckInactive
 * allows it. TFields is the dataset's list of field pointers, kept in step by TField itself.
 */
#include "platform/data/fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/data/dataset.h"
#include "platform/data/dbconsts.h"
#include "platform/runtime/formatfloat.h"

namespace ks {

using namespace dbconsts;

namespace {
// Being noreturn, these may end a function that has a result without a return statement.
[[noreturn]] void FieldError(const char* fmt, const std::string& a) { DatabaseError(Format(fmt, a.c_str())); }
[[noreturn]] void FieldError(const char* fmt, const std::string& a, const std::string& b) {
  DatabaseError(Format(fmt, a.c_str(), b.c_str()));
}
}  // namespace

// ---- TField ----

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
  // Leaves the list directly instead of through SetDataSet, whose CheckInactive may raise, which a
  // destructor must not do.
  if (dataSet_) dataSet_->fields_.Remove(this);
}

// Moves the field from one dataset's list to another's; nullptr only detaches it. Both datasets
// are asked before either list changes, so a refusal leaves the field where it was.
void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->CheckInactive();
  if (dataSet) dataSet->CheckInactive();
  if (dataSet_) dataSet_->fields_.Remove(this);
  if (dataSet) dataSet->fields_.Add(this);
  dataSet_ = dataSet;
}

void TField::SetFieldName(const std::string& name) {
  CheckInactive();
  // A new spelling in other case keeps the same name for FindField, so no search is needed. A
  // field without a dataset has nothing to clash with.
  if (dataSet_ && !SameText(name, fieldName_)) {
    TField* other = dataSet_->FindField(name);
    if (other && other != this) FieldError(SDuplicateName, name, dataSet_->ClassName());
  }
  fieldName_ = name;
}

void TField::SetFieldKind(TFieldKind kind) {
  CheckInactive();
  fieldKind_ = kind;
}

void TField::SetSize(int size) {
  CheckInactive();
  size_ = size;
}

// A field without a dataset passes, which lets CreateField set up a new field freely.
void TField::CheckInactive() const {
  if (dataSet_) dataSet_->CheckInactive();
}

int TField::Index() const { return dataSet_ ? dataSet_->fields_.IndexOf(this) : -1; }

bool TField::IsIndexField() const {
  return dataSet_ && fieldKind_ == fkData && dataSet_->GetIsIndexField(const_cast<TField*>(this));
}

// Only data fields of an active dataset can be modified; calculated, lookup and other kinds never
// can. The dataset has the last word.
bool TField::CanModify() const {
  if (ReadOnly || fieldKind_ != fkData || !dataSet_ || !dataSet_->Active()) return false;
  return dataSet_->CanModify();
}

// Registers for the dataset's destruction, so that Notification can clear the pointer before it
// dangles. The old registration is dropped first.
void TField::SetLookupDataSet(TDataSet* ds) {
  if (lookupDataSet_) RemoveFreeNotification(lookupDataSet_);
  lookupDataSet_ = ds;
  if (ds) FreeNotification(ds);
}

void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

void TField::AccessError(const char* typeName) const { FieldError(SFieldAccessError, DisplayName(), typeName); }

// Answers whether the field has a value and, if buffer isn't null, copies it there. The buffer
// must hold DataSize() bytes in native format; otherwise it receives the converted form, such as
// the Currency or TDateTime that those fields ask for.
bool TField::GetData(void* buffer, bool nativeFormat) const {
  if (!dataSet_) FieldError(SDataSetMissing, DisplayName());
  // While OnValidate runs, reads give the value being checked, not the one in the record. A null
  // valueBuffer_ then means that the field is being cleared.
  if (validating_) {
    bool present = valueBuffer_ != nullptr;
    if (present && buffer) {
      if (nativeFormat) std::memcpy(buffer, valueBuffer_, static_cast<size_t>(DataSize()));
      else dataSet_->DataConvert(const_cast<TField*>(this), valueBuffer_, buffer, false);
    }
    return present;
  }
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

// A null buffer stores a null value; Clear relies on this.
void TField::SetData(const void* buffer, bool nativeFormat) {
  if (!dataSet_) FieldError(SDataSetMissing, DisplayName());
  dataSet_->SetFieldData(this, buffer, nativeFormat);
}

// Runs OnValidate with buffer as the field's value, so the handler can read the new value through
// AsString and the like before it is stored. A handler rejects the value by raising.
void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // The previous state is kept instead of reset, so a nested Validate on the same field gives the
  // outer one its value back.
  const void* saved = valueBuffer_;
  bool savedValidating = validating_;
  valueBuffer_ = buffer;
  validating_ = true;
  try {
    OnValidate(this);
  } catch (...) {
    // Without this, later reads would still go to a buffer that may no longer exist.
    valueBuffer_ = saved;
    validating_ = savedValidating;
    throw;
  }
  valueBuffer_ = saved;
  validating_ = savedValidating;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

void TField::FocusControl() {
  // The field travels as the event's info, a pointer cast to an integer.
  if (dataSet_) dataSet_->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(this));
}

// A null buffer asks only whether a value is present, without copying it.
bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

// A field class overrides the conversions it supports; those left here raise an access error
// naming the field and the type asked for. Only AsString answers, with the class name.
std::string TField::AsString() const { return ClassName(); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::AsLargeInt() const { AccessError("LargeInt"); }
void TField::SetAsLargeInt(int64_t) { AccessError("LargeInt"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
// Currency goes through the float conversions, so a class that supports AsFloat gets it without
// further code.
Currency TField::AsCurrency() const { return Currency::FromDouble(AsFloat()); }
void TField::SetAsCurrency(Currency v) { SetAsFloat(v.ToDouble()); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
TBytes TField::AsBytes() const { AccessError("Bytes"); }
void TField::SetAsBytes(const TBytes&) { AccessError("Bytes"); }
Variant TField::Value() const { AccessError("Variant"); }
void TField::SetValue(const Variant&) { AccessError("Variant"); }

// The text is the value as a string unless a field class shows it otherwise.
std::string TField::GetText(bool) const { return AsString(); }

std::string TField::Text() const {
  std::string t;
  // A handler replaces the field's own text altogether: t is passed empty, and if the handler
  // leaves it so, the text is empty. The last argument is false for edit text, true for display
  // text.
  if (OnGetText) OnGetText(const_cast<TField*>(this), t, false);
  else t = GetText(false);
  return t;
}

std::string TField::DisplayText() const {
  std::string t;
  if (OnGetText) OnGetText(const_cast<TField*>(this), t, true);
  else t = GetText(true);
  return t;
}

void TField::SetText(const std::string& text) {
  // With a handler installed nothing is stored here; the handler has to set the value itself.
  if (OnSetText) OnSetText(this, text);
  else SetAsString(text);
}

// Asks for the value as another dataset state sees it, such as dsOldValue, without this field
// switching the state.
Variant TField::StateValue(TDataSetState state) const {
  if (!dataSet_) FieldError(SDataSetMissing, DisplayName());
  return dataSet_->GetStateFieldValue(state, const_cast<TField*>(this));
}

Variant TField::OldValue() const { return StateValue(dsOldValue); }
Variant TField::NewValue() const { return StateValue(dsNewValue); }

void TField::SetNewValue(const Variant& v) {
  if (!dataSet_) FieldError(SDataSetMissing, DisplayName());
  dataSet_->SetStateFieldValue(dsNewValue, this, v);
}

void TField::Assign(const TPersistent& source) {
  if (auto* f = dynamic_cast<const TField*>(&source)) {
    // Copies through a Variant, so fields of different types can be assigned where the target can
    // convert the value. A null stays null in the classes whose SetValue clears on a null variant.
    SetValue(f->Value());
    return;
  }
  TComponent::Assign(source);
}

// ---- TStringField ----

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
  // A starting size; CreateField replaces it with the definition's.
  TField::SetSize(20);
}

// Answers false for null, which AsString turns into an empty string and Value into a Null variant.
bool TStringField::GetValue(std::string& value) const {
  std::vector<char> buf(static_cast<size_t>(DataSize()) + 1, 0);
  if (!GetData(buf.data())) return false;
  // The text ends at the first zero byte or after DataSize() bytes, so a value that fills its
  // space needs no terminator.
  value.assign(buf.data(), strnlen(buf.data(), static_cast<size_t>(DataSize())));
  // Fixed-length columns are padded with blanks: "AB   " reads as "AB".
  if (FixedChar) value = TrimRight(value);
  return true;
}

std::string TStringField::AsString() const {
  std::string s;
  return GetValue(s) ? s : std::string();
}

void TStringField::SetAsString(const std::string& v) {
  // The zeroed buffer pads a short value and clears what an earlier, longer one left behind.
  std::vector<char> buf(static_cast<size_t>(DataSize()), 0);
  // Longer text is cut to Size() bytes without an error.
  size_t n = std::min(v.size(), static_cast<size_t>(Size()));
  // The value stops at its first zero byte, as the record form does.
  n = strnlen(v.data(), n);
  std::memcpy(buf.data(), v.data(), n);
  SetData(buf.data());
}

int32_t TStringField::AsInteger() const { return StrToInt(AsString()); }
int64_t TStringField::AsLargeInt() const { return StrToInt64(AsString()); }
double TStringField::AsFloat() const { return StrToFloat(AsString()); }
Currency TStringField::AsCurrency() const { return StrToCurr(AsString()); }
bool TStringField::AsBoolean() const {
  std::string s = AsString();
  // Only the first letter counts: "True" and "yes" are true, while "1", an empty string and null
  // are false.
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}
TDateTime TStringField::AsDateTime() const { return StrToDateTime(AsString()); }

Variant TStringField::Value() const {
  std::string s;
  return GetValue(s) ? Variant(s) : Variant::Null();
}

void TStringField::SetValue(const Variant& v) {
  if (v.IsClear()) Clear();
  else SetAsString(v.AsString());
}

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) { SetDataType(ftWideString); }

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftGuid);
  TField::SetSize(38);
}

// ---- TIntegerField and kin ----

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) { SetDataType(ftInteger); }

// The record width of the type; GetValue and SetAsInteger must use the same widths.
int TIntegerField::DataSize() const {
  return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

bool TIntegerField::GetValue(int32_t& value) const {
  uint8_t buf[8] = {};
  if (!GetData(buf)) return false;
  // The signedness matters when widening: two bytes FF FF are -1 in a Smallint field but 65535 in
  // a Word field.
  if (DataType() == ftSmallint) {
    int16_t v;
    std::memcpy(&v, buf, 2);
    value = v;
  } else if (DataType() == ftWord) {
    uint16_t v;
    std::memcpy(&v, buf, 2);
    value = v;
  } else {
    std::memcpy(&value, buf, 4);
  }
  return true;
}

int32_t TIntegerField::AsInteger() const {
  int32_t v;
  return GetValue(v) ? v : 0;
}

std::string TIntegerField::AsString() const {
  int32_t v;
  // Null gives an empty string, while a stored zero gives "0".
  return GetValue(v) ? IntToStr(v) : std::string();
}

void TIntegerField::SetAsInteger(int32_t v) {
  // Checked before narrowing: 40000 in a Smallint field raises, where the cast to 16 bits would
  // make it -25536.
  if (v < MinRange || v > MaxRange)
    DatabaseError(Format(SFieldRangeError, IntToStr(v).c_str(), DisplayName().c_str(), IntToStr(MinRange).c_str(),
                         IntToStr(MaxRange).c_str()));
  uint8_t buf[4];
  if (DataType() == ftSmallint) {
    int16_t s = static_cast<int16_t>(v);
    std::memcpy(buf, &s, 2);
  } else if (DataType() == ftWord) {
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(buf, &w, 2);
  } else {
    std::memcpy(buf, &v, 4);
  }
  SetData(buf);
}

void TIntegerField::SetAsLargeInt(int64_t v) {
  // Tested in 64 bits, because the cast below would turn 4294967297 into 1 and pass the later
  // check.
  if (v < MinRange || v > MaxRange)
    DatabaseError(Format(SFieldRangeError, IntToStr(v).c_str(), DisplayName().c_str(), IntToStr(MinRange).c_str(),
                         IntToStr(MaxRange).c_str()));
  SetAsInteger(static_cast<int32_t>(v));
}

void TIntegerField::SetAsFloat(double v) {
  // Rounds to nearest, by default with halves to the even neighbour: 2.5 becomes 2 and 3.5 becomes
  // 4.
  double r = std::nearbyint(v);
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(r >= static_cast<double>(MinRange) && r <= static_cast<double>(MaxRange)))
    DatabaseError(Format(SFieldRangeError, FloatToStr(v).c_str(), DisplayName().c_str(), IntToStr(MinRange).c_str(),
                         IntToStr(MaxRange).c_str()));
  SetAsInteger(static_cast<int32_t>(r));
}

void TIntegerField::SetAsString(const std::string& v) {
  // Emptying the text in a control means null, not zero.
  if (v.empty()) {
    Clear();
    return;
  }
  int32_t i;
  if (!TryStrToInt(v, i)) FieldError(SInvalidIntegerValue, v, DisplayName());
  SetAsInteger(i);
}

Variant TIntegerField::Value() const {
  int32_t v;
  return GetValue(v) ? Variant(v) : Variant::Null();
}

void TIntegerField::SetValue(const Variant& v) {
  // Goes through 64 bits so that a value too large for the field reaches the range check whole.
  if (v.IsClear()) Clear();
  else SetAsLargeInt(v.AsInt64());
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftSmallint);
  // The range must fit the two bytes that SetAsInteger writes.
  MinRange = -32768;
  MaxRange = 32767;
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftWord);
  MinRange = 0;
  MaxRange = 65535;
}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) { SetDataType(ftAutoInc); }

// ---- TNumericField ----

std::string TNumericField::GetText(bool displayText) const {
  // Tested first, since AsFloat reads null as 0 and a pattern would show it as a number.
  if (IsNull()) return std::string();
  const std::string& pattern = displayText ? DisplayFormat : EditFormat;
  // A pattern of its own wins over the money format, which is used for display text only. Without
  // either, the plain AsString is shown.
  if (!pattern.empty()) return FormatFloat(pattern, AsFloat());
  if (displayText && ShowsMoney()) return FormatFloat(CurrencyPattern(DefaultFormatSettings()), AsFloat());
  return AsString();
}

// ---- TLargeintField ----

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) { SetDataType(ftLargeint); }

int64_t TLargeintField::AsLargeInt() const {
  int64_t v = 0;
  return GetData(&v) ? v : 0;
}

int32_t TLargeintField::AsInteger() const {
  int64_t v = AsLargeInt();
  // The column may hold more than 32 bits, so the value is checked instead of cut.
  if (v < INT32_MIN || v > INT32_MAX)
    DatabaseError(Format(SFieldRangeError, IntToStr(v).c_str(), DisplayName().c_str(), IntToStr(INT32_MIN).c_str(),
                         IntToStr(INT32_MAX).c_str()));
  return static_cast<int32_t>(v);
}

std::string TLargeintField::AsString() const {
  int64_t v = 0;
  return GetData(&v) ? IntToStr(v) : std::string();
}

void TLargeintField::SetAsLargeInt(int64_t v) { SetData(&v); }

void TLargeintField::SetAsFloat(double v) {
  double r = std::nearbyint(v);
  // The limit lies just under 2^63, about 9.223e18, where the cast would be undefined. The negated
  // test refuses NaN as well.
  if (!(std::fabs(r) < 9.2e18)) DatabaseError(Format(SFieldOutOfRange, DisplayName().c_str()));
  SetAsLargeInt(static_cast<int64_t>(r));
}

void TLargeintField::SetAsString(const std::string& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  int64_t i;
  if (!TryStrToInt64(v, i)) FieldError(SInvalidIntegerValue, v, DisplayName());
  SetAsLargeInt(i);
}

Variant TLargeintField::Value() const {
  int64_t v = 0;
  return GetData(&v) ? Variant(v) : Variant::Null();
}

void TLargeintField::SetValue(const Variant& v) {
  if (v.IsClear()) Clear();
  else SetAsLargeInt(v.AsInt64());
}

// ---- TFloatField ----

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) { SetDataType(ftFloat); }

double TFloatField::AsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0;
}

int32_t TFloatField::AsInteger() const {
  // Rounds rather than truncates: 2.7 gives 3, and by default 2.5 gives 2.
  double v = std::nearbyint(AsFloat());
  if (!(v >= INT32_MIN && v <= INT32_MAX)) DatabaseError(Format(SFieldOutOfRange, DisplayName().c_str()));
  return static_cast<int32_t>(v);
}

int64_t TFloatField::AsLargeInt() const {
  double v = std::nearbyint(AsFloat());
  if (!(std::fabs(v) < 9.2e18)) DatabaseError(Format(SFieldOutOfRange, DisplayName().c_str()));
  return static_cast<int64_t>(v);
}

Currency TFloatField::AsCurrency() const {
  // Replaces the general conversion error with one that names the field.
  try {
    return Currency::FromDouble(AsFloat());
  } catch (const EConvertError&) {
    DatabaseError(Format(SFieldOutOfRange, DisplayName().c_str()));
  }
}

std::string TFloatField::AsString() const {
  double v = 0;
  return GetData(&v) ? FloatToStr(v) : std::string();
}

void TFloatField::SetAsFloat(double v) { SetData(&v); }

void TFloatField::SetAsString(const std::string& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  double d;
  if (!TryStrToFloat(v, d)) FieldError(SInvalidFloatValue, v, DisplayName());
  SetAsFloat(d);
}

Variant TFloatField::Value() const {
  double v = 0;
  return GetData(&v) ? Variant(v) : Variant::Null();
}

void TFloatField::SetValue(const Variant& v) {
  if (v.IsClear()) Clear();
  else SetAsFloat(v.AsDouble());
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
  SetDataType(ftCurrency);
  IsCurrency = true;
}

// ---- TBCDField ----

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftBCD);
  TField::SetSize(4);
}

// The false asks the dataset to convert between the record's own form and Currency. Each read and
// write in this class must pass it, or the raw record bytes would be taken for a Currency.
Currency TBCDField::AsCurrency() const {
  Currency c;
  return GetData(&c, false) ? c : Currency();
}

int32_t TBCDField::AsInteger() const {
  int64_t v = AsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX) DatabaseError(Format(SFieldOutOfRange, DisplayName().c_str()));
  return static_cast<int32_t>(v);
}

int64_t TBCDField::AsLargeInt() const {
  // Any fraction is rounded, by default with halves to the even neighbour: 2.5 gives 2, 3.5 gives
  // 4.
  return static_cast<int64_t>(std::nearbyint(AsCurrency().ToDouble()));
}

std::string TBCDField::AsString() const {
  Currency c;
  return GetData(&c, false) ? CurrToStr(c) : std::string();
}

void TBCDField::SetAsCurrency(Currency v) { SetData(&v, false); }

void TBCDField::SetAsString(const std::string& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  Currency c;
  if (!TryStrToCurr(v, c, DefaultFormatSettings())) FieldError(SInvalidFloatValue, v, DisplayName());
  SetAsCurrency(c);
}

Variant TBCDField::Value() const {
  Currency c;
  return GetData(&c, false) ? Variant(c) : Variant::Null();
}

void TBCDField::SetValue(const Variant& v) {
  if (v.IsClear()) Clear();
  else SetAsCurrency(v.AsCurrency());
}

// ---- TBooleanField ----

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) { SetDataType(ftBoolean); }

// "Yes;No" gives "Yes" for true and "No" for false. Without a ";" the whole text stands for true
// and false is shown as an empty string. Only the first ";" separates, so a later one belongs to
// the false text.
void TBooleanField::SetDisplayValues(const std::string& v) {
  displayValues_ = v;
  size_t p = v.find(';');
  if (p == std::string::npos) {
    trueText_ = v;
    falseText_.clear();
  } else {
    trueText_ = v.substr(0, p);
    falseText_ = v.substr(p + 1);
  }
}

bool TBooleanField::AsBoolean() const {
  // The record keeps a Boolean as a 16-bit integer. Any value but 0 is true; null reads as false.
  int16_t v = 0;
  return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool v) {
  int16_t w = v ? 1 : 0;
  SetData(&w);
}

std::string TBooleanField::AsString() const {
  int16_t v = 0;
  if (!GetData(&v)) return std::string();
  return v ? trueText_ : falseText_;
}

void TBooleanField::SetAsString(const std::string& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  // A beginning of either text will do ("T", "fa").
  auto begins = [&](const std::string& full) {
    // With "Yes;No", "n" and "YES" match but "yess" is too long. An empty display text never
    // matches.
    return !full.empty() && v.size() <= full.size() && SameText(full.substr(0, v.size()), v);
  };
  // False is tried first, so a beginning shared by both texts means false: with "On;Off", "o"
  // stores false.
  if (begins(falseText_)) SetAsBoolean(false);
  else if (begins(trueText_)) SetAsBoolean(true);
  else FieldError(SInvalidBoolValue, v, DisplayName());
}

Variant TBooleanField::Value() const {
  int16_t v = 0;
  return GetData(&v) ? Variant(v != 0) : Variant::Null();
}

void TBooleanField::SetValue(const Variant& v) {
  if (v.IsClear()) Clear();
  else SetAsBoolean(v.AsBoolean());
}

// ---- TDateTimeField ----

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) { SetDataType(ftDateTime); }

// Date and time fields take four bytes in the record, half of a date-time. The accessors don't
// depend on this, as they ask for the converted form.
int TDateTimeField::DataSize() const { return DataType() == ftDateTime ? 8 : 4; }

TDateTime TDateTimeField::AsDateTime() const {
  TDateTime d = 0;
  // Null reads as 0, which is also a valid date-time; use IsNull or Value to tell them apart.
  return GetData(&d, false) ? d : 0;
}

void TDateTimeField::SetAsDateTime(TDateTime v) { SetData(&v, false); }

std::string TDateTimeField::GetText(bool displayText) const {
  TDateTime d = 0;
  if (!GetData(&d, false)) return std::string();
  std::string fmt;
  // DisplayFormat affects display text only. AsString and edit text keep the type's standard
  // pattern, whatever the display shows.
  if (displayText && !DisplayFormat.empty()) fmt = DisplayFormat;
  else if (DataType() == ftDate) fmt = "ddddd";
  else if (DataType() == ftTime) fmt = "tt";
  else fmt = "c";
  return FormatDateTime(fmt, d);
}

std::string TDateTimeField::AsString() const { return GetText(false); }

void TDateTimeField::SetAsString(const std::string& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  TDateTime d;
  // Each type is parsed by its own function, matching the pattern that GetText uses for it.
  if (DataType() == ftDate) d = StrToDate(v);
  else if (DataType() == ftTime) d = StrToTime(v);
  else d = StrToDateTime(v);
  SetAsDateTime(d);
}

Variant TDateTimeField::Value() const {
  TDateTime d = 0;
  return GetData(&d, false) ? Variant::FromDateTime(d) : Variant::Null();
}

void TDateTimeField::SetValue(const Variant& v) {
  if (v.IsClear()) Clear();
  else SetAsDateTime(v.AsDateTime());
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftTime); }

// ---- binary fields ----

TBytes TBinaryField::AsBytes() const {
  std::vector<uint8_t> buf(static_cast<size_t>(DataSize()), 0);
  if (!GetData(buf.data())) return TBytes();
  // A VarBytes value starts with a two-byte length, followed by the data. DataSize() must
  // therefore cover Size() + 2.
  if (DataType() == ftVarBytes) {
    uint16_t len;
    std::memcpy(&len, buf.data(), 2);
    // Limits a stored length to the field's size, which keeps the copy inside buf: with Size() 16,
    // a length of 40 gives 16 bytes.
    len = std::min<uint16_t>(len, static_cast<uint16_t>(Size()));
    return TBytes(buf.begin() + 2, buf.begin() + 2 + len);
  }
  // Plain Bytes have no length of their own: the whole buffer is returned, with any zero padding.
  return buf;
}

void TBinaryField::SetAsBytes(const TBytes& v) {
  std::vector<uint8_t> buf(static_cast<size_t>(DataSize()), 0);
  // Longer input is cut to Size(); shorter input is padded by the zeroed buffer.
  size_t n = std::min(v.size(), static_cast<size_t>(Size()));
  if (DataType() == ftVarBytes) {
    uint16_t len = static_cast<uint16_t>(n);
    std::memcpy(buf.data(), &len, 2);
    std::memcpy(buf.data() + 2, v.data(), n);
  } else {
    std::memcpy(buf.data(), v.data(), n);
  }
  SetData(buf.data());
}

std::string TBinaryField::AsString() const {
  TBytes b = AsBytes();
  // The bytes are copied one for one, zero bytes included, without any text conversion.
  return std::string(b.begin(), b.end());
}

void TBinaryField::SetAsString(const std::string& v) { SetAsBytes(TBytes(v.begin(), v.end())); }

Variant TBinaryField::Value() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}

void TBinaryField::SetValue(const Variant& v) {
  if (v.IsClear()) Clear();
  else SetAsString(v.AsString());
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) {
  SetDataType(ftBytes);
  TField::SetSize(16);
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner) {
  SetDataType(ftVarBytes);
  TField::SetSize(16);
}

// ---- BLOB fields ----

TBlobField::TBlobField(TComponent* owner) : TField(owner) { SetDataType(ftBlob); }

bool TBlobField::IsNull() const { return TField::IsNull(); }

void TBlobField::Clear() {
  if (!DataSet()) FieldError(SDataSetMissing, DisplayName());
  DataSet()->CreateBlobStream(this, bmWrite);  // opening for writing empties it
}

// Opens a read stream just to ask its size; no stream counts as 0 bytes.
int TBlobField::BlobSize() const {
  if (!DataSet()) FieldError(SDataSetMissing, DisplayName());
  auto s = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return s ? static_cast<int>(s->Size()) : 0;
}

TBytes TBlobField::AsBytes() const {
  if (!DataSet()) FieldError(SDataSetMissing, DisplayName());
  auto s = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  TBytes out;
  if (!s) return out;
  out.resize(static_cast<size_t>(s->Size()));
  // The read must start at the beginning wherever the dataset left the position.
  s->SetPosition(0);
  if (!out.empty()) s->ReadBuffer(out.data(), static_cast<int64_t>(out.size()));
  return out;
}

void TBlobField::SetAsBytes(const TBytes& v) {
  if (!DataSet()) FieldError(SDataSetMissing, DisplayName());
  // Opened even when v is empty, because opening for writing is what removes the old content. The
  // stream is closed on return, after modified_ is set.
  auto s = DataSet()->CreateBlobStream(this, bmWrite);
  if (s && !v.empty()) s->WriteBuffer(v.data(), static_cast<int64_t>(v.size()));
  modified_ = true;
}

std::string TBlobField::AsString() const {
  TBytes b = AsBytes();
  return std::string(b.begin(), b.end());
}

void TBlobField::SetAsString(const std::string& v) { SetAsBytes(TBytes(v.begin(), v.end())); }

Variant TBlobField::Value() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}

void TBlobField::SetValue(const Variant& v) {
  if (v.IsClear()) Clear();
  else SetAsString(v.AsString());
}

void TBlobField::LoadFromStream(TStream& stream) {
  // Loads only from the stream's position to its end: at position 40 of 100, 60 bytes. A caller
  // who wants the whole stream must rewind it first.
  TBytes b(static_cast<size_t>(stream.Size() - stream.Position()));
  if (!b.empty()) stream.ReadBuffer(b.data(), static_cast<int64_t>(b.size()));
  SetAsBytes(b);
}

void TBlobField::SaveToStream(TStream& stream) const {
  // Writes at the target's current position; a null or empty BLOB writes nothing.
  TBytes b = AsBytes();
  if (!b.empty()) stream.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
}

void TBlobField::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead);
  LoadFromStream(f);
}

void TBlobField::SaveToFile(const std::string& fileName) const {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

// A placeholder in place of the content; lower case marks a null value, upper case one that is
// present.
std::string TBlobField::GetText(bool) const { return IsNull() ? "(blob)" : "(BLOB)"; }

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) { SetDataType(ftMemo); }

std::string TMemoField::GetText(bool displayText) const {
  // Grids and labels get the placeholder, while edit text is the whole memo.
  if (displayText) return IsNull() ? "(memo)" : "(MEMO)";
  return AsString();
}

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) { SetDataType(ftGraphic); }

// ---- object fields ----

Variant TObjectField::Value() const {
  // Only null can be expressed as a variant here; a value that is present raises.
  if (IsNull()) return Variant::Null();
  AccessError("Variant");
}

void TObjectField::SetValue(const Variant& v) {
  if (v.IsClear()) Clear();
  else AccessError("Variant");
}

TADTField::TADTField(TComponent* owner) : TObjectField(owner) { SetDataType(ftADT); }
TArrayField::TArrayField(TComponent* owner) : TObjectField(owner) {
  SetDataType(ftArray);
  TField::SetSize(10);
}
TReferenceField::TReferenceField(TComponent* owner) : TObjectField(owner) { SetDataType(ftReference); }
TDataSetField::TDataSetField(TComponent* owner) : TObjectField(owner) { SetDataType(ftDataSet); }

// ---- field classes ----

template <typename T>
TField* Make(TComponent* owner) {
  // Serves as the factory function that a TFieldClass points to, one instance for each field
  // class.
  return new T(owner);
}

// Several types may share a class, which is why CreateField sets the data type again afterwards. A
// type not listed, such as ftCursor, gives nullptr, which CreateField reports as an unknown type.
TFieldClass DefaultFieldClass(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar: return &Make<TStringField>;
    case ftWideString: return &Make<TWideStringField>;
    case ftGuid: return &Make<TGuidField>;
    case ftSmallint: return &Make<TSmallintField>;
    case ftInteger: return &Make<TIntegerField>;
    case ftWord: return &Make<TWordField>;
    case ftAutoInc: return &Make<TAutoIncField>;
    case ftLargeint: return &Make<TLargeintField>;
    case ftBoolean: return &Make<TBooleanField>;
    case ftFloat: return &Make<TFloatField>;
    case ftCurrency: return &Make<TCurrencyField>;
    case ftBCD: return &Make<TBCDField>;
    case ftDate: return &Make<TDateField>;
    case ftTime: return &Make<TTimeField>;
    case ftDateTime: return &Make<TDateTimeField>;
    case ftBytes: return &Make<TBytesField>;
    case ftVarBytes: return &Make<TVarBytesField>;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return &Make<TBlobField>;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return &Make<TMemoField>;
    case ftGraphic: return &Make<TGraphicField>;
    case ftADT: return &Make<TADTField>;
    case ftArray: return &Make<TArrayField>;
    case ftReference: return &Make<TReferenceField>;
    case ftDataSet: return &Make<TDataSetField>;
    default: return nullptr;
  }
}

// ---- TFields ----

TField* TFields::Fields(int index) const {
  if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError, dataSet_ ? dataSet_->Name() : std::string());
  return list_[static_cast<size_t>(index)];
}

// Compares without regard to case and answers nullptr if no field fits; FieldByName raises
// instead.
TField* TFields::FindField(const std::string& name) const {
  for (TField* f : list_)
    if (SameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField* TFields::FieldByName(const std::string& name) const {
  TField* f = FindField(name);
  if (!f) DatabaseError(Format(SFieldNotFound, name.c_str()), dataSet_ ? dataSet_->Name() : std::string());
  return f;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* f : list_)
    if (f->FieldNo() == fieldNo) return f;
  return nullptr;
}

// Looks for the object itself, not its name; -1 when it isn't in the list.
int TFields::IndexOf(const TField* field) const {
  auto it = std::find(list_.begin(), list_.end(), field);
  return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

// Changes the list only. TField::SetDataSet calls it and sets the field's own pointer, and the two
// must agree.
void TFields::Add(TField* field) { list_.push_back(field); }

void TFields::Remove(TField* field) {
  // A field that isn't listed is ignored. The field object itself is not deleted.
  auto it = std::find(list_.begin(), list_.end(), field);
  if (it != list_.end()) list_.erase(it);
}

const char* FieldTypeName(TFieldType t) {
  // Indexed by ordinal, so the names must stay in the order of TFieldType: ftInteger is 3 and
  // finds "Integer". A new type needs its name at the same place.
  static const char* const names[] = {
      "Unknown",    "String",     "Smallint",   "Integer",       "Word",      "Boolean",   "Float",
      "Currency",   "BCD",        "Date",       "Time",          "DateTime",  "Bytes",     "VarBytes",
      "AutoInc",    "Blob",       "Memo",       "Graphic",       "FmtMemo",   "ParadoxOle", "DBaseOle",
      "TypedBinary", "Cursor",    "FixedChar",  "WideString",    "Largeint",  "ADT",       "Array",
      "Reference",  "DataSet",    "OraBlob",    "OraClob",       "Variant",   "Interface", "IDispatch",
      "Guid",       "TimeStamp",  "FMTBcd",     "FixedWideChar", "WideMemo",  "OraTimeStamp", "OraInterval",
      "LongWord",   "Shortint",   "Byte",       "Extended",      "Connection", "Params",   "Stream",
      "TimeStampOffset", "Object", "Single"};
  // ftSingle is the last type with a name; a greater ordinal, perhaps from stored data, must not
  // index past the table.
  return t <= ftSingle ? names[t] : "Unknown";
}

}  // namespace ks
