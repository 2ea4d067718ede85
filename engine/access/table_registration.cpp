// The table component as a layout kind.
#include "engine/access/dataset_registration.h"
#include "engine/access/table.h"
#include "platform/ui/layoutprops.h"

namespace ksdb {

// Makes the table component known to a class registry under the parent name TDataSet. The shared
// dataset properties go on first, then the table's own, each bound by name to a lambda that passes
// the value straight to the component's setter, so checks and side effects belong to the setters.
// MasterSource takes an object pointer instead of a plain value.
void RegisterTableClass(ks::TClassRegistry& r) {
  using T = TKSDBTable;
  auto& t = r.Register<T>("TKSDBTable", "TDataSet");
  RegisterDBDataSetProperties<T>(t);
  ks::Bool<T>(t, "CopyOnAppend", [](T* c, bool b) { c->SetCopyOnAppend(b); });
  ks::Str<T>(t, "TableName", [](T* c, const std::string& s) { c->SetTableName(s); });
  ks::Str<T>(t, "IndexName", [](T* c, const std::string& s) { c->SetIndexName(s); });
  ks::Str<T>(t, "IndexFieldNames", [](T* c, const std::string& s) { c->SetIndexFieldNames(s); });
  ks::Str<T>(t, "MasterFields", [](T* c, const std::string& s) { c->SetMasterFields(s); });
  ks::Ref<T, ks::TDataSource>(t, "MasterSource", [](T* c, ks::TDataSource* s) { c->SetMasterSource(s); });
  ks::Bool<T>(t, "Exclusive", [](T* c, bool b) { c->SetExclusive(b); });
  ks::Bool<T>(t, "ReadOnly", [](T* c, bool b) { c->SetReadOnly(b); });
}

}  // namespace ksdb
