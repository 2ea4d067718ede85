// The rows of MetaDataSupport that the starting DATA folder ships: for each
// lookup the administration windows rename, every column that stores its
// values, made by rule from the tables' columns.  A lookup's values are
// found under a column of the lookup's own name unless a rule names the
// columns; no support field name covers two lookups.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ks {

struct TMetaDataSupportRow {
  std::string SupportFieldName, EntityTableName, EntityFieldName;
  bool ModifyCurrentYearOnly = false;
};

// Whether the table has a column of that name.
using THasColumn = std::function<bool(const std::string& aTable, const std::string& aColumn)>;
// Over the database's tables; the rows by lookup, then in aTables' order.
std::vector<TMetaDataSupportRow> MetaDataSupportRows(const std::vector<std::string>& aTables,
                                                     const THasColumn& aHasColumn);

}  // namespace ks
