// Declarations of the custom functions that SQL statements and filters may
// call by name: each gives the name, the result type and the argument types.
//
// The engine component owns one list; at activation the list is packed into
// the engine manager's function definitions (BuildFunctionDefinitions).  A
// name declared again stands for its first declaration: Items, the result
// type and the packing all go through the first item of that name.
//
// Any change of a declaration while the engine is active raises "Cannot
// perform this operation when the engine is active".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdben/hooks.h"
#include "platform/data/dbtypes.h"
#include "platform/runtime/collections.h"

namespace ksdb {

class TKSDBFunction;

// The most arguments one declaration may have, and the longest name kept.
inline constexpr int KSDB_MAX_FUNCTION_PARAMS = 64;
inline constexpr size_t KSDB_MAX_FUNCTION_NAME = 128;

class TKSDBFunctionParam : public ks::TCollectionItem {
 public:
  explicit TKSDBFunctionParam(ks::TCollection* collection) : ks::TCollectionItem(collection) {}
  std::string ClassName() const override { return "TKSDBFunctionParam"; }
  ks::TFieldType DataType() const { return FDataType; }
  void SetDataType(ks::TFieldType value);
  void Assign(const ks::TPersistent& source) override;

 private:
  ks::TFieldType FDataType = ks::ftUnknown;
};

class TKSDBFunctionParams : public ks::TOwnedCollection {
 public:
  explicit TKSDBFunctionParams(TKSDBFunction* owner);
  std::string ClassName() const override { return "TKSDBFunctionParams"; }
  TKSDBFunctionParam* Items(int index) const { return static_cast<TKSDBFunctionParam*>(TCollection::Items(index)); }
  TKSDBFunctionParam* CreateFunctionParam(ks::TFieldType dataType);
  bool IsEqual(const TKSDBFunctionParams& value) const;
  void Assign(const ks::TPersistent& source) override;

 protected:
  std::unique_ptr<ks::TCollectionItem> CreateItem() override { return std::make_unique<TKSDBFunctionParam>(this); }
};

class TKSDBFunction : public ks::TCollectionItem {
 public:
  explicit TKSDBFunction(ks::TCollection* collection);
  std::string ClassName() const override { return "TKSDBFunction"; }
  // The first function of the collection with this name (itself when it is
  // the first, has no name or no collection).
  const TKSDBFunction* FunctionRef() const;
  std::string Name() const { return FunctionRef()->FName; }
  void SetName(const std::string& value);
  ks::TFieldType ResultType() const { return FunctionRef()->FResultType; }
  void SetResultType(ks::TFieldType value);
  TKSDBFunctionParams& Params() { return *FFunctionParams; }
  const TKSDBFunctionParams& Params() const { return *FFunctionParams; }
  void SetParams(const TKSDBFunctionParams& value);
  std::string DisplayName() const override;
  void Assign(const ks::TPersistent& source) override;

 private:
  std::string FName;
  ks::TFieldType FResultType = ks::ftUnknown;
  std::unique_ptr<TKSDBFunctionParams> FFunctionParams;
};

class TKSDBFunctions : public ks::TOwnedCollection {
 public:
  explicit TKSDBFunctions(ks::TPersistent* owner) : ks::TOwnedCollection(owner) {}
  std::string ClassName() const override { return "TKSDBFunctions"; }
  // The referenced function: a repeated name gives its first declaration.
  TKSDBFunction* Items(int index) const;
  TKSDBFunction* CreateFunction(ks::TFieldType resultType, const std::string& functionName);
  TKSDBFunction* FindFunction(const std::string& value) const;
  // Raises "Function '%s' not found".
  TKSDBFunction* FunctionByName(const std::string& value) const;
  bool IsEqual(const TKSDBFunctions& value) const;
  void Assign(const ks::TPersistent& source) override;
  // One definition per declaration, in order, appended to Definitions (the
  // caller owns them); returns how many.  Raises, before anything is
  // appended, "No function result type for function '%s'", "Function
  // parameter data type missing for function '%s'" or "Too many parameters
  // for function '%s'".  Names are cut to 128 characters.
  uint16_t BuildFunctionDefinitions(std::vector<std::unique_ptr<TKSDBFunctionDefinition>>& definitions) const;

 protected:
  std::unique_ptr<ks::TCollectionItem> CreateItem() override { return std::make_unique<TKSDBFunction>(this); }
};

// Raises "Cannot perform this operation when the engine is active" while the
// shared engine instance is active.
void KSDBCheckEngineInactive();

}  // namespace ksdb
