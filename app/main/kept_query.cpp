#include "app/main/kept_query.h"

#include "engine/access/query.h"

namespace ks {

TRavirQuery& TKeptQuery::Use() {
  if (FQuery == nullptr) {
    FQuery = std::make_unique<TRavirQuery>(FSql);
  } else {
    FQuery->Query().Close();
  }
  if (!FQuery->Query().Prepared()) FQuery->Query().Prepare();
  return *FQuery;
}

void TKeptQuery::Close() {
  if (FQuery != nullptr) FQuery->Query().Close();
}

}  // namespace ks
