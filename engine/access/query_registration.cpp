// The query component as a layout kind.
#include "engine/access/dataset_registration.h"
#include "engine/access/query.h"
#include "platform/ui/layoutprops.h"

namespace ksdb {

// Makes the query component loadable from a layout. It registers the class under its name with
// TDataSet as parent, adds the properties shared by the database datasets, and then ties each of
// the query's own property names to a setter. Values therefore pass through the component's
// setters, while the events are bound straight to its handler members.
void RegisterQueryClass(ks::TClassRegistry& r) {
  using T = TKSDBQuery;
  auto& q = r.Register<T>("TKSDBQuery", "TDataSet");
  RegisterDBDataSetProperties<T>(q);
  ks::Strings<T>(q, "SQL", [](T* c, const std::vector<std::string>& lines) {
    // SetSQL gets all lines as one list, so the statement is set once and not line by line.
    ks::TStringList list;
    for (const std::string& line : lines) list.Add(line);
    c->SetSQL(list);
  });
  ks::Ref<T, ks::TDataSource>(q, "DataSource", [](T* c, ks::TDataSource* s) { c->SetDataSource(s); });
  ks::Bool<T>(q, "ParamCheck", [](T* c, bool b) { c->SetParamCheck(b); });
  ks::Bool<T>(q, "RequestLive", [](T* c, bool b) { c->SetRequestLive(b); });
  ks::Bool<T>(q, "ReadOnly", [](T* c, bool b) { c->SetReadOnly(b); });
  ks::Prop<T>(q, "MaxRowCount", [](T* c, const ks::TLayoutValue& v, ks::TLayoutContext& ctx) {
    c->SetMaxRowCount(ks::layout::AsInt(v, ctx));
  });
  ks::Prop<T>(q, "RemoteReadSize", [](T* c, const ks::TLayoutValue& v, ks::TLayoutContext& ctx) {
    c->SetRemoteReadSize(ks::layout::AsInt(v, ctx));
  });
  for (const auto& entry : std::initializer_list<std::pair<const char*, ks::TNotifyEvent T::*>>{
           {"OnSQLChanged", &T::OnSQLChanged},
           {"OnGetParams", &T::OnGetParams},
           {"BeforeExecute", &T::BeforeExecute},
           {"AfterExecute", &T::AfterExecute}}) {
    // Copied out because the lambda outlives the loop entry, which a reference would leave
    // dangling.
    auto member = entry.second;
    ks::Prop<T>(q, entry.first, [member](T* c, const ks::TLayoutValue& v, ks::TLayoutContext& ctx) {
      ctx.HandlerLater<ks::TNotifyEvent>(c, ks::layout::AsIdent(v, ctx), &(c->*member));
    });
  }
}

}  // namespace ksdb
