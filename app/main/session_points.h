// A member's weekly session rows: making them for a club's dates, the
// points of one row from the club's point values, the recalculation of the
// section and point columns of a club year, net points, the last attended
// date and the re-linking of the rows after a club calendar was rebuilt.
#pragma once

#include <cstdint>
#include <string>

#include "app/main/kept_query.h"
#include "app/main/main_window_state.h"

namespace ks {

class TDataSet;

// Set by the point recalculation dialog's Cancel button; the recalculation
// reads and clears it.
extern bool RecalculationCancelRequested;

inline constexpr const char* RecalculateTotalPointsDialogClass = "TFormRecalculateTotalPointsDlg";
inline constexpr const char* RecalculateTotalPointsNotAvailableMessage =
    "The point recalculation dialog is not available in this version.";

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
  // One member (aPerson_ID > 0) or every Active and Visitor member.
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
