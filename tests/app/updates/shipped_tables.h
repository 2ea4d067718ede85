// Shipped content tables for the content updates' tests: the "temp_"
// tables an update installer places in the DATA folder, made with the
// field definitions of their target (or a column list of their own) and
// the rows a test gives.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/data/dbtypes.h"
#include "platform/runtime/variant.h"

namespace kstest::foundation {

// One row: column name to value; a column not named stays empty, except
// Image_JPG, which gets OneByOneJpeg().
using TShippedRow = std::map<std::string, ks::Variant>;

struct TShippedColumn {
  std::string Name;
  ks::TFieldType Type;
  int Size = 0;
};

// Creates Name on database Db (dropping an earlier one) with the columns
// of the table Target as the open table defines them (an automatic ID as
// a plain whole number), and appends Rows.
void MakeShippedTable(const std::string& Db, const std::string& Name, const std::string& Target,
                      const std::vector<TShippedRow>& Rows = {});
// The same for a table of its own shape.
void MakeShippedTable(const std::string& Db, const std::string& Name, const std::vector<TShippedColumn>& Columns,
                      const std::vector<TShippedRow>& Rows = {});
// Appends Rows to the shipped table Name.
void AddShippedRows(const std::string& Db, const std::string& Name, const std::vector<TShippedRow>& Rows);

// A 1 x 1 picture in JPEG, as the platform's encoder writes it.
std::string OneByOneJpeg();

// The shipped tables an update installer places, by their targets.
inline constexpr const char* kShippedTargets[] = {
    "Inventory",      "Inventory_Photo",         "Gen_Book",       "Gen_Section",
    "Gen_Book_Translation", "Gen_Book_Club",     "Gen_Book_Award", "Gen_Section_Group",
    "Gen_Section_Group_Award", "Gen_Accum_Section_Award", "Import_Mapping"};

// Columns and indexes of a table on database Db as a text: name, type,
// size, required, in order; then each index's fields and options, sorted.
std::string TableShapeOf(const std::string& Db, const std::string& Table);

// Every row of each of aTables on database "Ravir" that exists, one line a
// row, the Modified and Modified_By stamps aside: what a body run twice
// must leave as its first run did.
std::string RowsSnapshot(const std::vector<std::string>& aTables);

}  // namespace kstest::foundation
