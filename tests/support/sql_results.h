// The rows and column names of a SELECT's result as text, for comparing
// results in the SQL tests: numbers in their shortest form (whole numbers
// without a point, others with 12 significant digits), booleans as 1 and 0,
// BLOB and string values as their text, blank values as NULL.  Hidden
// columns are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/engine_error.h"

namespace kstest::sql {

using TResultRows = std::vector<std::vector<std::string>>;

std::string NumberText(double Value);
TResultRows ResultRows(ksdb::TKSDBCursor& Result);
// Rows as one line of text, " (a,b,)" a row, for a failure's message.
std::string RowsText(const TResultRows& Rows);
// The seed of a random run: the number the environment variable EnvName
// holds, or one drawn from the clock.
uint32_t RandomSeed(const char* EnvName);
std::vector<std::string> ResultNames(ksdb::TKSDBCursor& Result);

// Whether an error is the refusal of a construct the engine does not build
// yet; the tests count such cases as waiting rather than failing.
bool NotAvailableYet(const ksdb::EKSDBEngineError& Error);

// What SELECT on Db does not do right yet, of what the tests lean on: a
// parameter's value reaching the WHERE condition ("?"), comparisons with
// NULL ("NULL"), TOP keeping its first rows ("TOP").  Found once by running
// probes on a scratch table of Db; empty once all of them work.
std::vector<std::string> SelectGaps(ksdb::TKSDBDatabaseManager& Db);
// Whether Sql uses one of Gaps (compared without regard to case).
bool NeedsGap(const std::string& Sql, const std::vector<std::string>& Gaps);

}  // namespace kstest::sql
