// Field objects: typed access to one column of a dataset's current record.
//
// A field reads and writes its value through its dataset (GetData/SetData
// → TDataSet::GetFieldData/SetFieldData), in the field type's native record
// form: strings are Size+1 bytes with a terminating zero, Smallint, Word and
// Boolean 2 bytes, Integer 4, Largeint 8, Float and Currency an 8-byte double,
// BCD the 34-byte TBcd, Date the 32-bit day number of the time-stamp
// calendar, Time the 32-bit milliseconds of the day, DateTime the
// milliseconds since day 0 of that calendar as a double, Bytes Size bytes,
// VarBytes a 16-bit length and Size bytes.  BLOB fields hold nothing in the
// record and are read and written through the dataset's BLOB streams.
//
// Each field class converts between its type and the As... accessors; a
// conversion the class does not offer raises EDatabaseError "Cannot access
// field '%s' as type %s"; text that does not read as the field's type
// raises EConvertError ("'%s' is not a valid integer value", "'%s' is not a
// valid date", ...).  A null field reads as 0, false, "" or an empty date;
// Value reads as Null.  Strings longer than Size are cut to Size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/dbtypes.h"
#include "platform/runtime/classes.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/variant.h"

namespace ks {

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, std::string& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const std::string& text)>;

class TField : public TComponent {
 public:
  explicit TField(TComponent* owner);
  ~TField() override;
  std::string ClassName() const override { return "TField"; }

  // The dataset this field belongs to; setting it adds the field to that
  // dataset's Fields (the dataset must be closed).
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  // DisplayLabel, or FieldName when no label is set.
  std::string DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  const std::string& DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  // The name a message to the user gives the field: its label, or its
  // column's words ("First_Name" reads "First Name").
  std::string Caption() const {
    std::string c = DisplayName();
    for (char& ch : c)
      if (ch == '_') ch = ' ';
    return c;
  }
  void SetDisplayLabel(const std::string& label) { displayLabel_ = label; }
  int DisplayWidth = 0;
  bool Visible = true;
  std::string Origin;

  TFieldType DataType() const { return dataType_; }
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return fieldKind_ == fkCalculated; }
  bool Lookup() const { return fieldKind_ == fkLookup; }
  // 1-based number in the dataset's field definitions; 0 or less for
  // calculated and lookup fields.
  int FieldNo() const { return fieldNo_; }
  int Index() const;
  int Size() const { return size_; }
  virtual void SetSize(int size);
  // Bytes of the native record form (see above).
  virtual int DataSize() const { return 0; }
  // Offset of the field's slot in the calculated-field area.
  int Offset() const { return offset_; }
  bool Required = false;
  bool ReadOnly = false;
  bool IsIndexField() const;
  virtual bool IsBlob() const { return false; }
  // The dataset can modify and the field is neither read-only nor calculated.
  bool CanModify() const;

  // Lookup fields: the key fields of this dataset, the dataset looked in,
  // its key fields and the field whose value is shown.
  std::string KeyFields, LookupKeyFields, LookupResultField;
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* ds);

  // Value access.
  virtual bool IsNull() const;
  virtual void Clear();
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& v);
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t v);
  virtual int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(int64_t v);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double v);
  virtual Currency AsCurrency() const;
  virtual void SetAsCurrency(Currency v);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool v);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime v);
  virtual TBytes AsBytes() const;
  virtual void SetAsBytes(const TBytes& v);
  Currency AsBCD() const { return AsCurrency(); }
  void SetAsBCD(Currency v) { SetAsCurrency(v); }
  // Null for a null field.
  virtual Variant Value() const;
  virtual void SetValue(const Variant& v);
  // The value as it was before the current edit, and as edited.
  Variant OldValue() const;
  Variant NewValue() const;
  void SetNewValue(const Variant& v);
  // The text for display and for editing (OnGetText may change both).
  std::string Text() const;
  void SetText(const std::string& text);
  std::string DisplayText() const;

  // Copies the value of another field (a whole BLOB for BLOB fields).
  void Assign(const TPersistent& source) override;
  virtual void AssignValue(const Variant& v) { SetValue(v); }

  // Raw data in the native (or the field type's own) form; false when null.
  bool GetData(void* buffer, bool nativeFormat = true) const;
  void SetData(const void* buffer, bool nativeFormat = true);
  // Runs OnValidate for a value about to be stored (`buffer` native form,
  // nullptr for null); the dataset calls it from SetFieldData.
  void Validate(const void* buffer);
  // Runs OnChange; the dataset calls it after a value changed.
  void Change();
  void FocusControl();

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  friend class TDataSet;
  friend class TFieldDef;
  friend class TFields;
  void SetDataType(TFieldType t) { dataType_ = t; }
  void SetFieldNo(int n) { fieldNo_ = n; }
  void SetOffset(int o) { offset_ = o; }
  [[noreturn]] void AccessError(const char* typeName) const;
  // Text for OnGetText's absence.
  virtual std::string GetText(bool displayText) const;
  virtual void CheckInactive() const;
  virtual void Bind(bool binding) { (void)binding; }
  void Notification(TComponent* component, TOperation operation) override;
  // Reads the value of another dataset state (dsOldValue, dsNewValue).
  Variant StateValue(TDataSetState state) const;

 private:
  TDataSet* dataSet_ = nullptr;
  TDataSet* lookupDataSet_ = nullptr;
  std::string fieldName_;
  std::string displayLabel_;
  TFieldType dataType_ = ftUnknown;
  TFieldKind fieldKind_ = fkData;
  int fieldNo_ = 0;
  int size_ = 0;
  int offset_ = 0;
  // While OnValidate runs, the value being stored.
  mutable const void* valueBuffer_ = nullptr;
  bool validating_ = false;
};

// Text fields: Size characters at most.  FixedChar fields read without
// their trailing blanks.
class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner);
  std::string ClassName() const override { return "TStringField"; }
  int DataSize() const override { return Size() + 1; }
  bool FixedChar = false;
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t v) override { SetAsString(IntToStr(v)); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t v) override { SetAsString(IntToStr(v)); }
  double AsFloat() const override;
  void SetAsFloat(double v) override { SetAsString(FloatToStr(v)); }
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency v) override { SetAsString(CurrToStr(v)); }
  bool AsBoolean() const override;
  void SetAsBoolean(bool v) override { SetAsString(v ? "T" : "F"); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime v) override { SetAsString(DateTimeToStr(v)); }
  Variant Value() const override;
  void SetValue(const Variant& v) override;
  bool GetValue(std::string& value) const;
};

class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(TComponent* owner);
  std::string ClassName() const override { return "TWideStringField"; }
};

class TGuidField : public TStringField {
 public:
  explicit TGuidField(TComponent* owner);
  std::string ClassName() const override { return "TGuidField"; }
};

// Shared by the number fields.  DisplayFormat (a FormatFloat pattern) writes
// the display text, EditFormat the editing text; without them the display
// text of a currency field is the settings' money form ("$1,234.50",
// "($3.00)") and every other text is the plain value.
class TNumericField : public TField {
 public:
  using TField::TField;
  std::string ClassName() const override { return "TNumericField"; }
  std::string DisplayFormat, EditFormat;

 protected:
  std::string GetText(bool displayText) const override;
  // Shown as money when no display format is set.
  virtual bool ShowsMoney() const { return false; }
};

// Integer, Smallint, Word and AutoInc fields.
class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TComponent* owner);
  std::string ClassName() const override { return "TIntegerField"; }
  int DataSize() const override;
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t v) override;
  int64_t AsLargeInt() const override { return AsInteger(); }
  void SetAsLargeInt(int64_t v) override;
  double AsFloat() const override { return AsInteger(); }
  void SetAsFloat(double v) override;
  Currency AsCurrency() const override { return Currency::FromInt(AsInteger()); }
  void SetAsCurrency(Currency v) override { SetAsFloat(v.ToDouble()); }
  Variant Value() const override;
  void SetValue(const Variant& v) override;
  bool GetValue(int32_t& value) const;

 protected:
  // Range of the type: Smallint and Word fields are narrower.
  int64_t MinRange = INT32_MIN, MaxRange = INT32_MAX;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner);
  std::string ClassName() const override { return "TSmallintField"; }
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* owner);
  std::string ClassName() const override { return "TWordField"; }
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner);
  std::string ClassName() const override { return "TAutoIncField"; }
};

class TLargeintField : public TNumericField {
 public:
  explicit TLargeintField(TComponent* owner);
  std::string ClassName() const override { return "TLargeintField"; }
  int DataSize() const override { return 8; }
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t v) override { SetAsLargeInt(v); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t v) override;
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloat(double v) override;
  Variant Value() const override;
  void SetValue(const Variant& v) override;
};

// Float and Currency fields (a double in the record).
class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* owner);
  std::string ClassName() const override { return "TFloatField"; }
  int DataSize() const override { return 8; }
  bool IsCurrency = false;
  int Precision = 15;
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t v) override { SetAsFloat(v); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t v) override { SetAsFloat(static_cast<double>(v)); }
  double AsFloat() const override;
  void SetAsFloat(double v) override;
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency v) override { SetAsFloat(v.ToDouble()); }
  Variant Value() const override;
  void SetValue(const Variant& v) override;

 protected:
  bool ShowsMoney() const override { return IsCurrency; }
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner);
  std::string ClassName() const override { return "TCurrencyField"; }
};

// BCD fields: a currency value; Size is the number of decimals.
class TBCDField : public TNumericField {
 public:
  explicit TBCDField(TComponent* owner);
  std::string ClassName() const override { return "TBCDField"; }
  int DataSize() const override { return 34; }
  int Precision = 0;
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t v) override { SetAsCurrency(Currency::FromInt(v)); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t v) override { SetAsCurrency(Currency::FromInt(v)); }
  double AsFloat() const override { return AsCurrency().ToDouble(); }
  void SetAsFloat(double v) override { SetAsCurrency(Currency::FromDouble(v)); }
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency v) override;
  Variant Value() const override;
  void SetValue(const Variant& v) override;
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner);
  std::string ClassName() const override { return "TBooleanField"; }
  int DataSize() const override { return 2; }
  // "True;False" by default: the texts for true and for false.
  std::string DisplayValues() const { return displayValues_; }
  void SetDisplayValues(const std::string& v);
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool v) override;
  Variant Value() const override;
  void SetValue(const Variant& v) override;

 private:
  std::string displayValues_ = "True;False";
  std::string trueText_ = "True", falseText_ = "False";
};

// Date, Time and DateTime fields.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner);
  std::string ClassName() const override { return "TDateTimeField"; }
  int DataSize() const override;
  std::string DisplayFormat;
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double v) override { SetAsDateTime(v); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime v) override;
  Variant Value() const override;
  void SetValue(const Variant& v) override;

 protected:
  std::string GetText(bool displayText) const override;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner);
  std::string ClassName() const override { return "TDateField"; }
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner);
  std::string ClassName() const override { return "TTimeField"; }
};

// Bytes (fixed Size) and VarBytes (up to Size) fields.
class TBinaryField : public TField {
 public:
  using TField::TField;
  std::string ClassName() const override { return "TBinaryField"; }
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  TBytes AsBytes() const override;
  void SetAsBytes(const TBytes& v) override;
  Variant Value() const override;
  void SetValue(const Variant& v) override;
};

class TBytesField : public TBinaryField {
 public:
  explicit TBytesField(TComponent* owner);
  std::string ClassName() const override { return "TBytesField"; }
  int DataSize() const override { return Size(); }
};

class TVarBytesField : public TBinaryField {
 public:
  explicit TVarBytesField(TComponent* owner);
  std::string ClassName() const override { return "TVarBytesField"; }
  int DataSize() const override { return Size() + 2; }
};

// BLOB fields: the value is read and written whole through the dataset's
// BLOB stream.
class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner);
  std::string ClassName() const override { return "TBlobField"; }
  bool IsBlob() const override { return true; }
  bool IsNull() const override;
  void Clear() override;
  int BlobSize() const;
  std::string AsString() const override;
  void SetAsString(const std::string& v) override;
  TBytes AsBytes() const override;
  void SetAsBytes(const TBytes& v) override;
  Variant Value() const override;
  void SetValue(const Variant& v) override;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;
  bool Modified() const { return modified_; }
  void SetModified(bool v) { modified_ = v; }

 protected:
  std::string GetText(bool displayText) const override;

 private:
  bool modified_ = false;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner);
  std::string ClassName() const override { return "TMemoField"; }

 protected:
  std::string GetText(bool displayText) const override;
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* owner);
  std::string ClassName() const override { return "TGraphicField"; }
};

// Structure, array, reference and nested-table fields (engine types 20 to
// 23).  They carry no value of their own in a record: only whether one is
// present (IsNull) and Clear.
class TObjectField : public TField {
 public:
  using TField::TField;
  std::string ClassName() const override { return "TObjectField"; }
  Variant Value() const override;
  void SetValue(const Variant& v) override;
};

class TADTField : public TObjectField {
 public:
  explicit TADTField(TComponent* owner);
  std::string ClassName() const override { return "TADTField"; }
};

class TArrayField : public TObjectField {
 public:
  explicit TArrayField(TComponent* owner);
  std::string ClassName() const override { return "TArrayField"; }
};

class TReferenceField : public TObjectField {
 public:
  explicit TReferenceField(TComponent* owner);
  std::string ClassName() const override { return "TReferenceField"; }
};

class TDataSetField : public TObjectField {
 public:
  explicit TDataSetField(TComponent* owner);
  std::string ClassName() const override { return "TDataSetField"; }
};

// A field class is the routine that creates a field of that class.
using TFieldClass = TField* (*)(TComponent* owner);
// The platform's field class for a type, or nullptr when it has none.
TFieldClass DefaultFieldClass(TFieldType type);

// The fields of a dataset, in order (not owned: a field's owner frees it).
class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
  int Count() const { return static_cast<int>(list_.size()); }
  TField* operator[](int index) const { return Fields(index); }
  TField* Fields(int index) const;
  TField* FindField(const std::string& name) const;
  // Raises EDatabaseError "Field '%s' not found" with the dataset's name.
  TField* FieldByName(const std::string& name) const;
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* field) const;
  void Add(TField* field);
  void Remove(TField* field);
  void Clear() { list_.clear(); }
  TDataSet* DataSet() const { return dataSet_; }

 private:
  TDataSet* dataSet_;
  std::vector<TField*> list_;
};

}  // namespace ks
