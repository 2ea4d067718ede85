// The membership desk's routines: registering a member for the current
// club year (status "Active", registration current, the permissions the
// options name, the dues fee) or unregistering (status "Inactive", those
// permissions cleared, a dues fee made by mistake today removed); and the
// guest visits: the guest's own session row of the date marked attended
// or cleared, and the bringer credited with the guests brought.
//
// No transactions and nothing caught: engine errors reach the window.
#pragma once

#include <cstdint>
#include <string>

#include "app/main/main_window_state.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TRegistrationRoutines : public virtual TMainWindowState {
 public:
  // aReg_Status "Yes" registers with registration date aDate; any other
  // value unregisters.  aClub_Name is the club whose annual dues decide the
  // dues fee.  A locked member, and a graduated or archived one the user
  // does not confirm, stay unchanged.
  void UpdatePersonRegistration(int32_t aPerson_ID, const std::string& aClub_Name, const std::string& aReg_Status,
                                TDateTime aDate);
  // True when the member has a session row of the date.
  bool SetAttendanceForDateVisited(int32_t aPerson_ID, TDateTime aSession_Date);
  // The attendance stays when the row holds anything else (after a box).
  bool ClearAttendanceForDateVisited(int32_t aPerson_ID, TDateTime aSession_Date);
  // Adds aCount guests (negative to take them back) to the bringer's row of
  // the date; false for a locked bringer (after a box) or a missing row.
  bool CreditClubberForVisitorBrought(int32_t aBroughtBy_Person_ID, int32_t aVisitor_Person_ID, int32_t aCount,
                                      TDateTime aSession_Date);

 private:
  // The points of the member's row of the date recomputed and posted, then
  // the member's last attended date; true when the row exists.
  bool RecountVisitedRow(int32_t aPerson_ID, TDateTime aSession_Date);
  // The member's dues fee of the year: made on registration, taken back
  // on an unregistration the same day by the same user.
  void KeepDuesFee(int32_t aPerson_ID, const std::string& aClub_Name, bool aInactive);
};

}  // namespace ks
