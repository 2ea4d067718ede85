// The rows and column names of a SELECT's result as text, for comparing
// results in the SQL tests: numbers in their shortest form (whole numbers
// without a point, others with 12 significant digits), booleans as 1 and 0,
// BLOB and string values as their text, blank values as NULL.  Hidden
// columns are left out.
#pragma once

#include <string>
#include <vector>

#include "engine/storage/ksdben/cursor.h"

namespace kstest::sql {

using TResultRows = std::vector<std::vector<std::string>>;

std::string NumberText(double Value);
TResultRows ResultRows(ksdb::TKSDBCursor& Result);
std::vector<std::string> ResultNames(ksdb::TKSDBCursor& Result);

}  // namespace kstest::sql
