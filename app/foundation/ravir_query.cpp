/*
 * Wraps one database query so that a routine can set its text, chain the parameter setters and
 * read the outcome in a single expression. Parameters have to be set before the statement runs
 * through Open, Exec or one of the reading methods. Those reading methods open the query
 * themselves when it is not yet active, and otherwise reuse the open result.
 */
#include "app/foundation/ravir_query.h"

#include "app/foundation/dm0.h"
#include "engine/access/query.h"
#include "platform/ui/application.h"

namespace ks {

TRavirQuery::TRavirQuery(const std::string& Sql) : FQuery(std::make_unique<ksdb::TKSDBQuery>(nullptr)) {
  FQuery->SetDatabaseName(RavirDatabaseName);
  FQuery->SetSQL(Sql);
}

// Defined here because the header only forward-declares TKSDBQuery, and unique_ptr needs the
// complete type to delete it.
TRavirQuery::~TRavirQuery() = default;

TRavirQuery& TRavirQuery::Str(const std::string& Name, const std::string& Value) {
  FQuery->ParamByName(Name)->SetAsString(Value);
  return *this;
}

TRavirQuery& TRavirQuery::Int(const std::string& Name, int32_t Value) {
  FQuery->ParamByName(Name)->SetAsInteger(Value);
  return *this;
}

TRavirQuery& TRavirQuery::Bool(const std::string& Name, bool Value) {
  FQuery->ParamByName(Name)->SetAsBoolean(Value);
  return *this;
}

TRavirQuery& TRavirQuery::Date(const std::string& Name, TDateTime Value) {
  FQuery->ParamByName(Name)->SetAsDate(Value);
  return *this;
}

TRavirQuery& TRavirQuery::Stamp(const std::string& Name, TDateTime Value) {
  FQuery->ParamByName(Name)->SetAsDateTime(Value);
  return *this;
}

TRavirQuery& TRavirQuery::Money(const std::string& Name, Currency Value) {
  FQuery->ParamByName(Name)->SetAsCurrency(Value);
  return *this;
}

// The reference points into this object, so it must not outlive the TRavirQuery.
ksdb::TKSDBQuery& TRavirQuery::Open() {
  FQuery->Open();
  return *FQuery;
}

int32_t TRavirQuery::Exec() {
  FQuery->ExecSQL();
  return FQuery->RowsAffected();
}

Variant TRavirQuery::Scalar() {
  if (!FQuery->Active()) FQuery->Open();
  // Rewinds, since an earlier read such as RowCount may have left the cursor past the last row.
  FQuery->First();
  if (FQuery->Eof()) return Variant();
  return FQuery->Fields().Fields(0)->Value();
}

int32_t TRavirQuery::IntScalar() {
  const Variant n = Scalar();
  return n.IsClear() ? 0 : n.AsInteger();
}

Currency TRavirQuery::MoneyScalar() {
  if (!FQuery->Active()) FQuery->Open();
  FQuery->First();
  if (FQuery->Eof()) return Currency();
  TField* f = FQuery->Fields().Fields(0);
  return f->IsNull() ? Currency() : f->AsCurrency();
}

int32_t TRavirQuery::RowCount() {
  if (!FQuery->Active()) FQuery->Open();
  int32_t n = 0;
  // Counts by walking the whole result, so the cost grows with the rows and the cursor ends at
  // Eof.
  for (FQuery->First(); !FQuery->Eof(); FQuery->Next()) ++n;
  return n;
}

TDateTime UiNow() { return Application != nullptr ? Application->Now() : Now(); }

}  // namespace ks
