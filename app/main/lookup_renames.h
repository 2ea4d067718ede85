// Maintenance routines that keep the data consistent: renaming a lookup
// value everywhere MetaDataSupport says it is stored, deleting orphan rows
// whose parent is gone, the highest key below the ranges Secondary copies
// use, and a table's row count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/main/main_window_state.h"

namespace ks {

class TMemo;
class TProgressBar;

class TLookupRenames : public virtual TMainWindowState {
 public:
  // In one whole-database transaction, after the information box when
  // DisplayAMessage.  The values are bound as parameters; the table and
  // column names of MetaDataSupport are checked against the database (a
  // row that names no column is skipped and logged) and quoted.  A column
  // whose new value would break a unique key is skipped; any other failure
  // rolls the whole rename back and gives false.  The columns listed as
  // of the current year only are renamed in aClubYear (the current club
  // year when empty).
  bool GlobalUpdateOfGenericValue(const std::string& aGenericTableName, const std::string& aFieldName,
                                  const std::string& aValueBeforeEdit, const std::string& aValueAfterEdit,
                                  bool DisplayAMessage, const std::string& aClubYear = "");
  // The 29 orphan checks in order, each deleting what it found, with a memo
  // line for each that found rows and a step of the progress bar.  The fees
  // and payments that lost an application get their balances recomputed.
  // No transaction: its callers run it while nobody else is logged in.
  void RunOrphanRecordCleanup(TMemo* cxMemo1, TProgressBar* aProgressBar, const std::string& aSender);
  // The highest key before the first gap of more than 100000 (0 for an
  // empty table); -1 when the first column is not an auto-increment one.
  static int32_t GetTheLastNormalAutoIncValue(const std::string& aTablename);
  static int32_t GetRecordCountOfTable(const std::string& aTablename);

  // The selects of the orphan checks, in the order they run.
  static const std::vector<std::string>& OrphanChecks();
};

// True when aTable is a table of the program's database with a column
// aColumn (and, with aNeedsClubYear, a column Club_Year).
bool TableHasColumn(const std::string& aTable, const std::string& aColumn, bool aNeedsClubYear);

}  // namespace ks
