// A query on database "Ravir" that is made and prepared on first use and
// kept for the next calls: the lookups that lists call for every row.
// Each use starts from a closed query, so a failed call leaves nothing
// open for the next one.
#pragma once

#include <memory>
#include <string>

#include "app/foundation/ravir_query.h"

namespace ks {

class TKeptQuery {
 public:
  explicit TKeptQuery(std::string Sql) : FSql(std::move(Sql)) {}
  // The query, closed, its parameters ready to be set.
  TRavirQuery& Use();

 private:
  std::string FSql;
  std::unique_ptr<TRavirQuery> FQuery;
};

}  // namespace ks
