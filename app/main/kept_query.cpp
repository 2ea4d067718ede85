/*
 * Each kept query enters itself in one program-wide list when constructed and leaves it when
 * destroyed, which lets ReleaseAll reach those still alive. Use makes the query or closes the one
 * already made, then prepares it if it is new or ReleaseAll unprepared it.
 */
#include "app/main/kept_query.h"

#include <algorithm>
#include <vector>

#include "engine/access/query.h"

namespace ks {

namespace {

// Every kept query alive, for ReleaseAll.
std::vector<TKeptQuery*>& KeptQueries() {
  // Local to the function, so the list exists before the first constructor adds to it.
  static std::vector<TKeptQuery*> queries;
  return queries;
}

}  // namespace

TKeptQuery::TKeptQuery(std::string Sql) : FSql(std::move(Sql)) { KeptQueries().push_back(this); }

TKeptQuery::~TKeptQuery() {
  std::vector<TKeptQuery*>& queries = KeptQueries();
  queries.erase(std::remove(queries.begin(), queries.end(), this), queries.end());
}

void TKeptQuery::ReleaseAll() {
  for (TKeptQuery* kept : KeptQueries()) {
    if (kept->FQuery == nullptr) continue;
    ksdb::TKSDBQuery& query = kept->FQuery->Query();
    query.Close();
    if (query.Prepared()) query.UnPrepare();
  }
}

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
