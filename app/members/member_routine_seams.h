// The main window's registration, visit and leader-merge routines that the
// registration window and the member dialogs call.  Until the routines
// object offers them, the stand-ins below do the least those windows rely
// on; each is to be pointed at the routines object's routine of the same
// name once that is built.  Tests replace a hook to watch or fail a call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/runtime/datetime.h"

namespace ks {

struct TMemberRoutineSeams {
  // Adds aCount guests (negative: takes them back) to the bringer's session
  // row of the date; true when that row exists.
  std::function<bool(int32_t aBroughtBy_Person_ID, int32_t aVisitor_Person_ID, int aCount, TDateTime aSession_Date)>
      CreditClubberForVisitorBrought;
  // Marks the guest's session row of the date attended; true when it exists.
  std::function<bool(int32_t aPerson_ID, TDateTime aSession_Date)> SetAttendanceForDateVisited;
  // Takes that attendance back unless the row holds anything else.
  std::function<bool(int32_t aPerson_ID, TDateTime aSession_Date)> ClearAttendanceForDateVisited;
  // Moves the leader record's rows onto the clubber record; false on failure.
  std::function<bool(int32_t aLeader_ID, int32_t aClubber_ID)> ConvertLeaderToLITClubber;
};

// The hooks in use; a default-constructed hook runs its stand-in.
TMemberRoutineSeams& MemberRoutineSeams();
// Puts every hook back to its stand-in.
void ResetMemberRoutineSeams();

bool CreditClubberForVisitorBrought(int32_t aBroughtBy_Person_ID, int32_t aVisitor_Person_ID, int aCount,
                                    TDateTime aSession_Date);
bool SetAttendanceForDateVisited(int32_t aPerson_ID, TDateTime aSession_Date);
bool ClearAttendanceForDateVisited(int32_t aPerson_ID, TDateTime aSession_Date);
bool ConvertLeaderToLITClubber(int32_t aLeader_ID, int32_t aClubber_ID);

}  // namespace ks
