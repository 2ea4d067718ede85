/*
 * Holds declared SQL functions as nested collections, a list of functions that each own a list of
 * typed parameters, and turns them into engine definition records. Setters and Assign methods
 * write their own fields only after KSDBCheckEngineInactive has passed, so a refused change leaves
 * the old value in place. FunctionRef resolves a repeated name to its first item; reading by index
 * goes through it, and BuildFunctionDefinitions reads by index too, so the packed records match
 * what callers see.
 */
#include "engine/access/functions.h"

#include "engine/access/fielddefs.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

// --- TKSDBFunctionParam ---------------------------------------------------------

void TKSDBFunctionParam::SetDataType(ks::TFieldType value) {
  // An equal value returns before the check, so setting the type the parameter already has
  // succeeds even while the engine is active.
  if (value == FDataType) return;
  KSDBCheckEngineInactive();
  FDataType = value;
}

void TKSDBFunctionParam::Assign(const ks::TPersistent& source) {
  if (const auto* p = dynamic_cast<const TKSDBFunctionParam*>(&source)) {
    KSDBCheckEngineInactive();
    FDataType = p->FDataType;
    return;
  }
  ks::TCollectionItem::Assign(source);
}

// --- TKSDBFunctionParams --------------------------------------------------------

TKSDBFunctionParams::TKSDBFunctionParams(TKSDBFunction* owner) : ks::TOwnedCollection(owner) {}

TKSDBFunctionParam* TKSDBFunctionParams::CreateFunctionParam(ks::TFieldType dataType) {
  // Checked before Add. SetDataType checks as well, but by then an untyped parameter would already
  // be in the list.
  KSDBCheckEngineInactive();
  auto* p = static_cast<TKSDBFunctionParam*>(Add());
  p->SetDataType(dataType);
  return p;
}

bool TKSDBFunctionParams::IsEqual(const TKSDBFunctionParams& value) const {
  // Order counts: (integer, string) differs from (string, integer). Testing the counts first keeps
  // the index valid for both lists.
  if (Count() != value.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->DataType() != value.Items(i)->DataType()) return false;
  return true;
}

void TKSDBFunctionParams::Assign(const ks::TPersistent& source) {
  KSDBCheckEngineInactive();
  ks::TOwnedCollection::Assign(source);
}

// --- TKSDBFunction --------------------------------------------------------------

TKSDBFunction::TKSDBFunction(ks::TCollection* collection)
    : ks::TCollectionItem(collection), FFunctionParams(std::make_unique<TKSDBFunctionParams>(this)) {}

// Walks from the start until it meets this item or an earlier one of the same name in any case.
// With "Foo", "Bar", "FOO", the third item resolves to the first. It compares the stored FName
// because Name() itself calls FunctionRef and would recurse.
const TKSDBFunction* TKSDBFunction::FunctionRef() const {
  if (FName.empty() || Collection() == nullptr) return this;
  for (int i = 0; i < Collection()->Count(); ++i) {
    auto* f = static_cast<const TKSDBFunction*>(Collection()->Items(i));
    if (f == this) return this;
    if (ks::SameText(f->FName, FName)) return f;
  }
  return this;
}

void TKSDBFunction::SetName(const std::string& value) {
  // Compared exactly with the item's own stored name, so a change of letter case alone counts as a
  // change.
  if (value == FName) return;
  KSDBCheckEngineInactive();
  FName = value;
}

void TKSDBFunction::SetResultType(ks::TFieldType value) {
  if (value == FResultType) return;
  KSDBCheckEngineInactive();
  FResultType = value;
}

void TKSDBFunction::SetParams(const TKSDBFunctionParams& value) { FFunctionParams->Assign(value); }

std::string TKSDBFunction::DisplayName() const {
  const std::string name = Name();
  return name.empty() ? ks::TCollectionItem::DisplayName() : name;
}

void TKSDBFunction::Assign(const ks::TPersistent& source) {
  if (const auto* f = dynamic_cast<const TKSDBFunction*>(&source)) {
    KSDBCheckEngineInactive();
    // Copies the stored fields, since Name() and ResultType() could give the values of an earlier
    // declaration in the source's collection.
    FName = f->FName;
    FResultType = f->FResultType;
    FFunctionParams->Assign(*f->FFunctionParams);
    return;
  }
  ks::TCollectionItem::Assign(source);
}

// --- TKSDBFunctions -------------------------------------------------------------

TKSDBFunction* TKSDBFunctions::Items(int index) const {
  auto* f = static_cast<TKSDBFunction*>(TCollection::Items(index));
  // For a repeated name, editing the returned function edits the first declaration, not the item
  // at this index.
  return const_cast<TKSDBFunction*>(f->FunctionRef());
}

TKSDBFunction* TKSDBFunctions::CreateFunction(ks::TFieldType resultType, const std::string& functionName) {
  KSDBCheckEngineInactive();
  auto* f = static_cast<TKSDBFunction*>(Add());
  f->SetName(functionName);
  f->SetResultType(resultType);
  // This is the new item itself, even when its name repeats an earlier one and Items would give
  // that one instead.
  return f;
}

TKSDBFunction* TKSDBFunctions::FindFunction(const std::string& value) const {
  for (int i = 0; i < Count(); ++i) {
    auto* f = static_cast<TKSDBFunction*>(TCollection::Items(i));
    if (ks::SameText(f->Name(), value)) return f;
  }
  return nullptr;
}

TKSDBFunction* TKSDBFunctions::FunctionByName(const std::string& value) const {
  TKSDBFunction* f = FindFunction(value);
  if (f == nullptr) {
    // The owner may be absent or no component; its name is passed on only when there is one.
    auto* owner = dynamic_cast<ks::TComponent*>(GetOwner());
    const std::string message = ks::Format("Function '%s' not found", value.c_str());
    if (owner != nullptr && !owner->Name().empty()) ks::DatabaseError(message, owner->Name());
    ks::DatabaseError(message);
  }
  return f;
}

bool TKSDBFunctions::IsEqual(const TKSDBFunctions& value) const {
  if (Count() != value.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TKSDBFunction* a = Items(i);
    const TKSDBFunction* b = value.Items(i);
    if (a->Name() != b->Name() || a->ResultType() != b->ResultType()) return false;
  }
  return true;
}

void TKSDBFunctions::Assign(const ks::TPersistent& source) {
  KSDBCheckEngineInactive();
  ks::TOwnedCollection::Assign(source);
}

uint16_t TKSDBFunctions::BuildFunctionDefinitions(
    std::vector<std::unique_ptr<TKSDBFunctionDefinition>>& definitions) const {
  std::vector<std::unique_ptr<TKSDBFunctionDefinition>> built;
  for (int i = 0; i < Count(); ++i) {
    const TKSDBFunction* f = Items(i);
    const std::string name = f->Name();
    auto d = std::make_unique<TKSDBFunctionDefinition>();
    d->FunctionName = name.substr(0, KSDB_MAX_FUNCTION_NAME);
    KSDBFieldTypeToEngineType(f->ResultType(), d->ResultType, d->ResultSubType);
    // Type 0 means the engine keeps no such type, which makes it the test for an unusable result
    // type here and for arguments below.
    if (d->ResultType == 0) ks::DatabaseError(ks::Format("No function result type for function '%s'", name.c_str()));
    const TKSDBFunctionParams& params = f->Params();
    // The engine's record has room for 64 arguments.
    if (params.Count() > KSDB_MAX_FUNCTION_PARAMS)
      ks::DatabaseError(ks::Format("Too many parameters for function '%s'", name.c_str()));
    d->ParamCount = static_cast<uint8_t>(params.Count());
    // Sized for all 64 arguments whatever the count, with unused pairs left at 0. Argument p has
    // its type at 2p and its subtype at 2p + 1, so the third uses bytes 4 and 5.
    d->ParamDefinitions.assign(2 * KSDB_MAX_FUNCTION_PARAMS, 0);
    for (int p = 0; p < params.Count(); ++p) {
      uint8_t& type = d->ParamDefinitions[static_cast<size_t>(2 * p)];
      uint8_t& sub = d->ParamDefinitions[static_cast<size_t>(2 * p + 1)];
      KSDBFieldTypeToEngineType(params.Items(p)->DataType(), type, sub);
      if (type == 0)
        ks::DatabaseError(ks::Format("Function parameter data type missing for function '%s'", name.c_str()));
    }
    built.push_back(std::move(d));
  }
  // Moving the pointers out leaves them empty but does not shrink the vector, so built.size()
  // below still counts the records.
  for (auto& d : built) definitions.push_back(std::move(d));
  return static_cast<uint16_t>(built.size());
}

}  // namespace ksdb
