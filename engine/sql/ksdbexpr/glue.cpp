/*
 * Connects the expression code to the engine: custom functions and the data file extension come
 * from the global engine manager, while full-text searches and auto-increment values use the
 * cursor stored as a node's data source. Where the manager, a definition or a cursor is missing,
 * the functions return a neutral or default result instead of raising an error. A full-text call
 * first takes the column's text and then searches it under the cursor's parameters or default
 * ones.
 */
#include "engine/sql/ksdbexpr/glue.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/fulltext.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/hooks.h"

namespace ksdb {

bool KSDBExprFindCustomFunction(const std::string& name, TKSDBExprCustomFunction& out) {
  TKSDBEngineManager* manager = KSDBGetEngineManager();
  if (manager == nullptr) return false;
  const TKSDBFunctionDefinition* definition = manager->GetFunctionDefinitionByName(name);
  // On a false return, out keeps what it held before, so the caller has to test the result before
  // reading it.
  if (definition == nullptr) return false;
  out.Definition = definition;
  out.ResultType = definition->ResultType;
  out.ResultSubType = definition->ResultSubType;
  out.ParamCount = definition->ParamCount;
  return true;
}

void KSDBExprCustomFunctionParam(const TKSDBFunctionDefinition* definition, int32_t index,
                                 uint8_t& dataType, uint8_t& subType) {
  dataType = 0;
  subType = 0;
  if (definition == nullptr || index < 0) return;
  // Types and subtypes lie in pairs: parameter 1 uses entries 2 and 3. An index past the last full
  // pair leaves both outputs 0.
  size_t at = static_cast<size_t>(index) * 2;
  if (at + 1 < definition->ParamDefinitions.size()) {
    dataType = definition->ParamDefinitions[at];
    subType = definition->ParamDefinitions[at + 1];
  }
}

void KSDBExprCallCustomFunction(const std::string& upperName, int32_t paramCount,
                                const TKSDBFieldDefinition* paramDefinitions,
                                const uint8_t* paramBuffer, uint8_t resultType,
                                uint8_t resultSubType, int32_t& resultSize, void*& result) {
  // Cleared first so that without a manager the caller gets a null result of size 0, which
  // std::free accepts.
  result = nullptr;
  resultSize = 0;
  TKSDBEngineManager* manager = KSDBGetEngineManager();
  if (manager == nullptr) return;
  manager->CustomFunction(upperName, static_cast<uint16_t>(paramCount), paramDefinitions,
                          paramBuffer, resultType, resultSubType, resultSize, result);
}

std::string KSDBExprDataExtension() {
  TKSDBEngineManager* manager = KSDBGetEngineManager();
  return manager != nullptr ? manager->DataExtension() : std::string(".dat");
}

namespace {

// The column's text as the evaluator filled it: up to its terminator.
std::string_view ColumnText(const TKSDBExprToken* column) {
  if (column == nullptr || column->FIsNull || column->Value() == nullptr) return {};
  const char* p = reinterpret_cast<const char*>(column->Value());
  // The terminator is looked for within the smaller of buffer size and data size; a negative data
  // size is ignored and the buffer alone sets the limit.
  size_t limit = static_cast<size_t>(column->ValueBufferSize());
  if (column->FDataSize >= 0) limit = std::min(limit, static_cast<size_t>(column->FDataSize));
  return {p, strnlen(p, limit)};
}

// A column without a cursor (a value outside any table) is searched under
// the engine's default full-text parameters.
template <class Search>
auto WithFullText(const TKSDBExprToken* column, Search search) {
  if (column != nullptr && column->FDataSource != nullptr) {
    // The cast is unchecked: a data source that is not null has to be a TKSDBCursor.
    auto* cursor = static_cast<TKSDBCursor*>(column->FDataSource);
    return search(cursor->FullText());
  }
  TKSDBTextIndexParams params;
  params.SetDefaults(0);
  // The full-text object is a temporary that lives until search returns, so Search must not hand
  // back anything that refers to it.
  return search(TKSDBFullText(params, 0, std::string()));
}

}  // namespace

// Column nodes carry the cursor of their table as their data source.
bool KSDBExprTextSearch(TKSDBExprToken* column, const std::string& searchText) {
  // This view points into the column's own buffer, which has to stay unchanged until the search is
  // done.
  const std::string_view value = ColumnText(column);
  const std::string field = column != nullptr ? column->FFieldName : std::string();
  return WithFullText(column, [&](const TKSDBFullText& text) { return text.TextSearch(field, searchText, value); });
}

int32_t KSDBExprTextOccurs(TKSDBExprToken* column, const std::string& searchText) {
  const std::string_view value = ColumnText(column);
  const std::string field = column != nullptr ? column->FFieldName : std::string();
  return WithFullText(column, [&](const TKSDBFullText& text) {
    // The unsigned count is capped at INT32_MAX so that it cannot turn negative in the signed
    // result.
    return static_cast<int32_t>(std::min<uint32_t>(text.TextOccurs(field, searchText, value), INT32_MAX));
  });
}

// The data source of a LASTAUTOINC() or IDENT_CURRENT() node is the cursor
// the statement opened on the named table; before it is open there is no
// value to give.
int32_t KSDBExprLastAutoInc(void* dataSource) {
  auto* cursor = static_cast<TKSDBCursor*>(dataSource);
  return cursor != nullptr && cursor->IsOpen() ? cursor->LastAutoIncID() : 0;
}

}  // namespace ksdb
