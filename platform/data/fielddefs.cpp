/*
 * Implements the named definitions of a dataset's fields and indexes. Setters report changes
 * through the collection, whose Update tells the dataset first and then any OnUpdate handler.
 * Field definitions are filled on demand by the dataset's InitFieldDefs and turned into field
 * objects by CreateField. Code that changes several properties brackets them with BeginUpdate and
 * EndUpdate and must close the bracket on failure too.
 */
#include "platform/data/fielddefs.h"

#include "platform/data/dataset.h"
#include "platform/data/dbconsts.h"

namespace ks {

using namespace dbconsts;

namespace {
std::string DataSetName(const TDefCollection* c) { return c && c->DataSet() ? c->DataSet()->Name() : std::string(); }
}  // namespace

// For "A; B" and pos 0 this gives "A" and leaves pos at 2; the next call gives "B" with pos at 4,
// the list's size, which ends a caller's loop. Two separators in a row give an empty name. A pos
// beyond the size makes substr throw.
std::string ExtractFieldName(const std::string& fields, size_t& pos) {
  size_t start = pos;
  while (pos < fields.size() && fields[pos] != ';') ++pos;
  std::string name = Trim(fields.substr(start, pos - start));
  if (pos < fields.size()) ++pos;  // past the ";"
  return name;
}

void TNamedItem::SetName(const std::string& name) {
  if (name == name_) return;
  auto* defs = dynamic_cast<TDefCollection*>(Collection());
  // A change of case only, "Id" to "ID", can't clash and skips the search, yet is stored and
  // reported. Empty names aren't compared, so several items may be unnamed.
  if (!name.empty() && defs && !SameText(name, name_)) {
    // Through the TDefCollection pointer this is the Find that answers nullptr, not the raising
    // one of the derived collections.
    TNamedItem* other = defs->Find(name);
    if (other && other != this) DatabaseError(Format(SDuplicateName, name.c_str(), defs->ClassName().c_str()));
  }
  name_ = name;
  Changed(false);
}

TDefCollection::TDefCollection(TDataSet* dataSet, TPersistent* owner)
    : TOwnedCollection(owner ? owner : dataSet), dataSet_(dataSet) {}

TNamedItem* TDefCollection::Find(const std::string& name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : static_cast<TNamedItem*>(Items(i));
}

int TDefCollection::IndexOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(static_cast<TNamedItem*>(Items(i))->Name(), name)) return i;
  return -1;
}

// Unnamed items are left out, so a position in the list need not be the item's index.
void TDefCollection::GetItemNames(TStrings& list) const {
  list.BeginUpdate();
  list.Clear();
  for (int i = 0; i < Count(); ++i) {
    const std::string& n = static_cast<TNamedItem*>(Items(i))->Name();
    if (!n.empty()) list.Add(n);
  }
  list.EndUpdate();
}

void TDefCollection::Update(TCollectionItem* item) {
  (void)item;
  if (dataSet_) dataSet_->DefChanged(this);
  if (OnUpdate) OnUpdate(this);
}

// ---- field definitions ----

void TFieldDef::SetDataType(TFieldType t) {
  dataType_ = t;
  Changed(false);
}

void TFieldDef::SetSize(int s) {
  size_ = s;
  Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes a) {
  attributes_ = a;
  Changed(false);
}

// Goes through SetAttributes so that the change is reported.
void TFieldDef::SetRequired(bool r) {
  TFieldAttributes a = attributes_;
  if (r) a.Include(faRequired);
  else a.Exclude(faRequired);
  SetAttributes(a);
}

// The dataset chooses first, so it can supply its own field classes; without one the standard
// mapping applies.
TFieldClass TFieldDef::FieldClass() const {
  auto* defs = dynamic_cast<TDefCollection*>(Collection());
  if (defs && defs->DataSet()) return defs->DataSet()->GetFieldClass(dataType_);
  return DefaultFieldClass(dataType_);
}

TField* TFieldDef::CreateField(TComponent* owner, const std::string& fieldName) {
  TFieldClass cls = FieldClass();
  if (!cls) DatabaseError(Format(SFieldUnknownType, Name().c_str()));
  // The dataset is bound last: while the field has none, its setters pass CheckInactive
  // unhindered, and the delete below has no field list to touch.
  TField* f = cls(owner);
  try {
    auto* defs = dynamic_cast<TDefCollection*>(Collection());
    f->SetSize(size_);
    f->SetFieldName(fieldName.empty() ? Name() : fieldName);
    f->Required = attributes_.Contains(faRequired);
    f->ReadOnly = attributes_.Contains(faReadonly);
    // The constructor set the class's usual type, but one class can serve several: a TStringField
    // made for ftFixedChar would otherwise stay ftString.
    f->SetDataType(dataType_);
    if (auto* s = dynamic_cast<TStringField*>(f))
      s->FixedChar = attributes_.Contains(faFixed) || dataType_ == ftFixedChar;
    if (auto* b = dynamic_cast<TBCDField*>(f)) b->Precision = precision_;
    if (InternalCalcField) f->SetFieldKind(fkInternalCalc);
    if (defs && defs->DataSet()) f->SetDataSet(defs->DataSet());
  } catch (...) {
    delete f;
    throw;
  }
  return f;
}

void TFieldDef::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TFieldDef*>(&source)) {
    // Holds back the change reports until the whole definition is copied.
    if (Collection()) Collection()->BeginUpdate();
    try {
      SetFieldNo(s->fieldNo_);
      // Raises when another item here has the name, as happens when the source belongs to the same
      // collection.
      SetName(s->Name());
      SetDataType(s->dataType_);
      SetSize(s->size_);
      SetPrecision(s->precision_);
      SetAttributes(s->attributes_);
      InternalCalcField = s->InternalCalcField;
    } catch (...) {
      if (Collection()) Collection()->EndUpdate();
      throw;
    }
    if (Collection()) Collection()->EndUpdate();
    return;
  }
  TNamedItem::Assign(source);
}

TFieldDefs::TFieldDefs(TDataSet* dataSet, TPersistent* owner) : TDefCollection(dataSet, owner) {}

TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  if (name.empty()) DatabaseError(SFieldNameMissing, DataSetName(this));
  BeginUpdate();
  TFieldDef* def = nullptr;
  try {
    def = AddFieldDef();
    def->SetName(name);
    def->SetDataType(type);
    def->SetSize(size);
    def->SetRequired(required);
  } catch (...) {
    // Takes the half-made item out again, so a duplicate name leaves the collection as it was. def
    // is still null if the creation itself failed.
    if (def) TCollection::Delete(def->Index());
    EndUpdate();
    throw;
  }
  EndUpdate();
  return def;
}

// Never answers nullptr; use IndexOf to test whether a name exists.
TFieldDef* TFieldDefs::Find(const std::string& name) const {
  auto* d = static_cast<TFieldDef*>(TDefCollection::Find(name));
  if (!d) DatabaseError(Format(SFieldNotFound, name.c_str()), DataSetName(this));
  return d;
}

void TFieldDefs::Update() {
  if (!DataSet() || Updated()) return;
  BeginUpdate();
  try {
    DataSet()->InitFieldDefs();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Set only after InitFieldDefs succeeded, so a failed attempt is repeated by the next call.
  SetUpdated(true);
}

// ---- index definitions ----

void TIndexDef::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TIndexDef*>(&source)) {
    // The name goes first: a duplicate raises before anything else is copied.
    SetName(s->Name());
    Fields = s->Fields;
    DescFields = s->DescFields;
    CaseInsFields = s->CaseInsFields;
    Expression = s->Expression;
    Source = s->Source;
    Options = s->Options;
    return;
  }
  TNamedItem::Assign(source);
}

TIndexDefs::TIndexDefs(TDataSet* dataSet, TPersistent* owner) : TDefCollection(dataSet, owner) {}

TIndexDef* TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
  TIndexDef* def = AddIndexDef();
  try {
    // Unlike a field definition, an index may have an empty name. A duplicate raises, and the new
    // item is removed again.
    def->SetName(name);
  } catch (...) {
    TCollection::Delete(def->Index());
    throw;
  }
  def->Fields = fields;
  def->Options = options;
  return def;
}

TIndexDef* TIndexDefs::Find(const std::string& name) const {
  auto* d = static_cast<TIndexDef*>(TDefCollection::Find(name));
  if (!d) DatabaseError(Format(SIndexNotFound, name.c_str()), DataSetName(this));
  return d;
}

// Pass 0 looks through the whole collection for an exact match before pass 1 accepts a longer
// index, so the order of the items can't put a partial match first. Expression indexes are
// skipped. With caseInsensitive false, indexes of either kind qualify.
TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) const {
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < Count(); ++i) {
      TIndexDef* d = Items(i);
      if (d->Options.Contains(ixExpression)) continue;
      if (caseInsensitive && !d->Options.Contains(ixCaseInsensitive)) continue;
      if (pass == 0) {
        if (SameText(d->Fields, fields)) return d;
      } else {
        size_t n = fields.size();
        // The match must end at a field boundary: "A;B" fits "A;B;C", whose next character is ";",
        // but not "A;BC".
        if (d->Fields.size() >= n && SameText(d->Fields.substr(0, n), fields) &&
            (d->Fields.size() == n || d->Fields[n] == ';'))
          return d;
      }
    }
  }
  return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const std::string& fields) const {
  TIndexDef* d = GetIndexForFields(fields, false);
  if (!d) DatabaseError(Format(SNoIndexForFields, fields.c_str()), DataSetName(this));
  return d;
}

}  // namespace ks
