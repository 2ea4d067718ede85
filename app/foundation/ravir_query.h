// A query of the shared routines on database "Ravir": created by the
// routine that needs it, freed when it returns.  Values always reach the
// statement as parameters, never as part of its text.
#pragma once

#include <memory>
#include <string>

#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/variant.h"

namespace ksdb {
class TKSDBQuery;
}

namespace ks {

class TDataSet;

class TRavirQuery {
 public:
  explicit TRavirQuery(const std::string& Sql);
  ~TRavirQuery();
  TRavirQuery(const TRavirQuery&) = delete;
  TRavirQuery& operator=(const TRavirQuery&) = delete;

  TRavirQuery& Str(const std::string& Name, const std::string& Value);
  TRavirQuery& Int(const std::string& Name, int32_t Value);
  TRavirQuery& Bool(const std::string& Name, bool Value);
  TRavirQuery& Date(const std::string& Name, TDateTime Value);
  TRavirQuery& Stamp(const std::string& Name, TDateTime Value);
  TRavirQuery& Money(const std::string& Name, Currency Value);

  // Opens the result (positioned on its first row).
  ksdb::TKSDBQuery& Open();
  // Runs a statement without a result; the rows it changed.
  int32_t Exec();
  ksdb::TKSDBQuery& Query() { return *FQuery; }

  // The first column of the first row, or Empty when there is no row.
  Variant Scalar();
  // The same as a whole number: 0 when there is no row or the value is NULL.
  int32_t IntScalar();
  // The same as an amount: 0 when there is no row or the value is NULL.
  Currency MoneyScalar();
  // The number of rows of the result.
  int32_t RowCount();

 private:
  std::unique_ptr<ksdb::TKSDBQuery> FQuery;
};

// The moment of the UI clock (the application's, the virtual clock when
// headless); the system clock when no application exists.
TDateTime UiNow();

}  // namespace ks
