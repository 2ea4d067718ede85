// Field and index definitions: what a dataset's columns and indexes are,
// apart from the field objects that access them.
//
// Definitions are named collection items.  A name is unique in its
// collection without regard to case: giving a second item the same name
// raises EDatabaseError "Duplicate name '%s' in %s" (the collection's class
// name).  A definition collection knows its dataset and whether it is up to
// date with it (Updated); Update() brings it up to date.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/dbtypes.h"
#include "platform/data/fields.h"
#include "platform/runtime/collections.h"

namespace ks {

class TDataSet;

class TNamedItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  std::string ClassName() const override { return "TNamedItem"; }
  const std::string& Name() const { return name_; }
  // Checks the name against the other items of the collection.
  void SetName(const std::string& name);
  std::string DisplayName() const override { return name_; }
  void SetDisplayName(const std::string& value) override { SetName(value); }

 private:
  std::string name_;
};

class TDefCollection : public TOwnedCollection {
 public:
  TDefCollection(TDataSet* dataSet, TPersistent* owner);
  std::string ClassName() const override { return "TDefCollection"; }
  TDataSet* DataSet() const { return dataSet_; }
  TNamedItem* Find(const std::string& name) const;
  int IndexOf(const std::string& name) const;
  void GetItemNames(TStrings& list) const;
  bool Updated() const { return updated_; }
  void SetUpdated(bool v) { updated_ = v; }
  // Called after any change of the collection's items.
  TNotifyEvent OnUpdate;

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TDataSet* dataSet_;
  bool updated_ = false;
};

class TFieldDefs;

class TFieldDef : public TNamedItem {
 public:
  explicit TFieldDef(TCollection* collection) : TNamedItem(collection) {}
  std::string ClassName() const override { return "TFieldDef"; }

  int FieldNo() const { return fieldNo_; }
  void SetFieldNo(int n) { fieldNo_ = n; }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType t);
  int Size() const { return size_; }
  void SetSize(int s);
  int Precision() const { return precision_; }
  void SetPrecision(int p) { precision_ = p; }
  TFieldAttributes Attributes() const { return attributes_; }
  void SetAttributes(TFieldAttributes a);
  bool Required() const { return attributes_.Contains(faRequired); }
  void SetRequired(bool r);
  bool InternalCalcField = false;
  // The dataset's field class for DataType, or nullptr.
  TFieldClass FieldClass() const;
  // A field of FieldClass owned by `owner`, bound to the collection's
  // dataset; raises "Field '%s' is of an unknown type" without a class.
  TField* CreateField(TComponent* owner, const std::string& fieldName = std::string());
  void Assign(const TPersistent& source) override;

 private:
  int fieldNo_ = 0;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int precision_ = 0;
  TFieldAttributes attributes_;
};

class TFieldDefs : public TDefCollection {
 public:
  explicit TFieldDefs(TDataSet* dataSet, TPersistent* owner = nullptr);
  std::string ClassName() const override { return "TFieldDefs"; }
  TFieldDef* Items(int index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }
  TFieldDef* operator[](int index) const { return Items(index); }
  TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
  // Raises EDatabaseError "Field name missing" for an empty name.
  TFieldDef* Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
  // Raises "Field '%s' not found" with the dataset's name.
  TFieldDef* Find(const std::string& name) const;
  // Brings the definitions up to date with the dataset (InitFieldDefs).
  void Update();

 protected:
  using TDefCollection::Update;  // the collection's change report, beside the public Update()
  std::unique_ptr<TCollectionItem> CreateItem() override { return std::make_unique<TFieldDef>(this); }
};

class TIndexDef : public TNamedItem {
 public:
  explicit TIndexDef(TCollection* collection) : TNamedItem(collection) {}
  std::string ClassName() const override { return "TIndexDef"; }
  // Field names separated by ";".
  std::string Fields;
  std::string DescFields;
  std::string CaseInsFields;
  std::string Expression;
  std::string Source;
  TIndexOptions Options;
  void Assign(const TPersistent& source) override;
};

class TIndexDefs : public TDefCollection {
 public:
  explicit TIndexDefs(TDataSet* dataSet, TPersistent* owner = nullptr);
  std::string ClassName() const override { return "TIndexDefs"; }
  TIndexDef* Items(int index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }
  TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
  TIndexDef* Add(const std::string& name, const std::string& fields, TIndexOptions options);
  // Raises "Index '%s' not found".
  TIndexDef* Find(const std::string& name) const;
  // The first index on exactly these fields, then the first that begins
  // with them; nullptr when none fits.
  TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive) const;
  // As GetIndexForFields, raising "No index for fields '%s'".
  TIndexDef* FindIndexForFields(const std::string& fields) const;

 protected:
  std::unique_ptr<TCollectionItem> CreateItem() override { return std::make_unique<TIndexDef>(this); }
};

// The next field name in a ";"-separated list, from `pos` on (trimmed).
std::string ExtractFieldName(const std::string& fields, size_t& pos);

}  // namespace ks
