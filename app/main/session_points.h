// A member's weekly session rows: making them for a club's dates, the
// points of one row from the club's point values, the recalculation of the
// section and point columns of a club year, net points, the last attended
// date and the re-linking of the rows after a club calendar was rebuilt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/main/kept_query.h"
#include "app/main/main_window_state.h"

namespace ks {

class TDataSet;

// Set by the point recalculation dialog's Cancel button; the recalculation
// reads and clears it.
extern bool RecalculationCancelRequested;

inline constexpr const char* RecalculateTotalPointsDialogClass = "TFormRecalculateTotalPointsDlg";

class TProgressBar;

// How a recalculation of a club year's session rows ended.
enum class TRecalculationEnd { Done, Cancelled };
// Where a recalculation writes its log lines.
using TLogSink = std::function<void(const std::string&)>;

class TSessionPoints : public virtual TMainWindowState {
 public:
  TSessionPoints();
  ~TSessionPoints() override;

  // The week numbers ("1,2,") of the rows the last CreateSessionPointRecords
  // added.
  std::string MissingClubSessionWeeks;
  // Set by the check-in list while it checks in quickly: no auto-check.
  bool CheckInListSpeedCheck = false;

  // A date the member already has under another club fails the table's
  // key.  For the member's primary club (aPrimaryClub) the rows of that
  // other club move here from this club's first date on, as a change of
  // primary club needs; for a second club (a leader's or LIT's) nothing
  // moves and the failure is raised as it is.
  void CreateSessionPointRecords(int32_t aPerson_ID, const std::string& aClub_Name, const std::string& aMember_Type,
                                 bool aPrimaryClub = true);
  // Points and Sections of aTable's current Person_Session row; puts a
  // browsing dataset into edit state and leaves the post to the caller.
  void CalculateCategoryPoints(TDataSet* aTable);
  // The section counts and points and then the category points of every
  // session row of aClub_Year: one member's rows (aPerson_ID > 0), whatever
  // their status, or the rows of every Active and Visitor member.  A member
  // whose club has no club name row for the year is reported once (a log
  // line and an error box); with aSkipInvalidClubRows his rows stay as they
  // are.  The cancel flag, read after each row, asks whether to stop.  The
  // progress bar (optional) counts the rows; aAfterPump (optional) runs
  // after the messages let through after each row, before the flag is read.
  // Failures are raised; the rows posted before stay.  The cancel flag is
  // clear afterwards.
  TRecalculationEnd RecalculatePointsOfYear(const std::string& aClub_Year, int32_t aPerson_ID, TProgressBar* aProgressBar,
                                            const TLogSink& aLog, bool aSkipInvalidClubRows,
                                            const std::function<void()>& aAfterPump = {});
  // One member (aPerson_ID > 0) or every Active and Visitor member, for the
  // current club year; every row is recalculated, failures are logged and
  // shown.
  void RecalculateMemberPoints(int32_t aPerson_ID);
  int32_t GetPersonNetPoints(int32_t aPerson_ID, const std::string& aClub_Year);
  void UpdateMemberLastAttendDate(int32_t aPerson_ID);
  void UpdatePersonSessionSessionIDs(int32_t aPerson_ID, const std::string& aClub_Name);
  void ActionRecalcTotalPointsExecute();

 private:
  TKeptQuery FClubPoints;
  TKeptQuery FRowExists;
  TKeptQuery FSectionTotals;
  TKeptQuery FPointsSum;
  TKeptQuery FPointsSpentSum;
  TKeptQuery FLastAttend;
};

}  // namespace ks
