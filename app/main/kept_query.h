// A query on database "Ravir" that is made and prepared on first use and
// kept for the next calls: the lookups that lists call for every row.
// Each use starts from a closed query, so a failed call leaves nothing
// open for the next one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/foundation/ravir_query.h"

namespace ks {

class TKeptQuery {
 public:
  explicit TKeptQuery(std::string Sql);
  ~TKeptQuery();
  TKeptQuery(const TKeptQuery&) = delete;
  TKeptQuery& operator=(const TKeptQuery&) = delete;
  // Closes and unprepares every kept query of the program, so that none
  // holds a table in use (an exclusive open of the table would fail); each
  // prepares again when next used.
  static void ReleaseAll();
  // The query, closed, its parameters ready to be set.
  TRavirQuery& Use();
  // The first column of the first row, with the parameters aBind sets, as
  // a whole number (0 without a row or for NULL) or a date (the zero
  // date); the query is closed again.
  template <class Bind>
  int32_t IntWith(Bind&& aBind);
  template <class Bind>
  TDateTime DateWith(Bind&& aBind);
  // Closes the query (a no-op before its first use).
  void Close();

 private:
  std::string FSql;
  std::unique_ptr<TRavirQuery> FQuery;
};

template <class Bind>
int32_t TKeptQuery::IntWith(Bind&& aBind) {
  aBind(Use());
  const int32_t n = FQuery->IntScalar();
  Close();
  return n;
}

template <class Bind>
TDateTime TKeptQuery::DateWith(Bind&& aBind) {
  aBind(Use());
  const Variant v = FQuery->Scalar();
  Close();
  return v.IsClear() ? TDateTime(0) : v.AsDateTime();
}

}  // namespace ks
