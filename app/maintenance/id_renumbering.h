// The renumbering of runaway auto-increment IDs: rows whose ID jumped more
// than 100,000 above the last normal one get new IDs just above it, every
// column that names the old ID follows, and the table's last auto-increment
// value is reset.  One routine, driven by a fixed table of the eight
// renumbered tables; the table and column names come only from that table,
// the IDs are parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/datetime.h"

namespace ks {

// How the log writes one renumbered row.
enum class TRenumberLogStyle {
  None,     // only the opening and closing lines
  Named,    // "Old ID: …  New ID: …  <Label>: <Filing_Name>"
  ClubDate  // the club date's club and short date
};

struct TRenumberedColumn {
  const char* Table;
  const char* Column;
};

struct TIdRenumbering {
  const char* Button;       // the window's button
  const char* Table;        // the renumbered table
  const char* IDColumn;     // its auto-increment ID
  const char* WorkTable;    // the in-memory work table of a run
  std::vector<const char*> KeptColumns;  // selected with the old ID, shown in the log
  std::vector<TRenumberedColumn> Columns;  // updated in this order, the ID itself first
  std::string Question;
  std::vector<std::string> OpeningLines;
  TRenumberLogStyle LogStyle;
  const char* RowLabel;     // "Member", "Household" for the Named style
};

// The eight renumberings, in the order of the Advanced tab.
const std::vector<TIdRenumbering>& IdRenumberings();
// The renumbering of aTable ("Person", "Club_Session", …); raises when
// there is none.
const TIdRenumbering& IdRenumberingOf(const std::string& aTable);

// "No <ID column> values need to be corrected. It is not necessary to run
// this procedure."
std::string NothingToRenumberMessage(const TIdRenumbering& aRenumbering);

// What a run tells its caller while it goes.
struct TRenumberHooks {
  std::function<void(const std::string&)> Log;
  // Progress: the maximum once, then the position after each row.
  std::function<void(int)> ProgressMax;
  std::function<void(int)> Progress;
  // After each update of a row (aRow counts from 1, aColumn from 0).
  std::function<void(int aRow, int aColumn)> AfterUpdate;
};

struct TRenumberPlan {
  int32_t LastNormal = 0;
  int32_t MaxID = 0;
  bool NeedsRun() const { return MaxID > LastNormal; }
};

// The last normal value and the largest ID of the table.
TRenumberPlan PlanIdRenumbering(const TIdRenumbering& aRenumbering);

// Renumbers the rows above aPlan.LastNormal + 100 in ascending order of
// their old ID, starting at LastNormal + 100, in one whole-database
// transaction, then resets the last auto-increment value to the value after
// the last renumbered row.  Writes the opening, row and closing log lines.
// A failure of the updates rolls every one of them back and raises.
// Returns the new last auto-increment value.
int32_t RunIdRenumbering(const TIdRenumbering& aRenumbering, const TRenumberPlan& aPlan,
                         const TRenumberHooks& aHooks);

}  // namespace ks
