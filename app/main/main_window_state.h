// The small values the main window keeps for the other windows: the
// exchange properties through which windows hand each other small results,
// the club-date state the calendar routines and the header share, and the
// options read at start-up.  Each Part of the main window's routines reads
// and sets them on the one routines object; the values are plain and
// carry no rules of their own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/datetime.h"

namespace ks {

class TMainWindowRoutines;

struct TMainWindowState {
  virtual ~TMainWindowState() = default;


  // ---- exchange properties of the member windows and their dialogs
  // The registration window's last registration date.
  TDateTime DefaultRegistrationDate = 0;
  // The value the add-lookup-value dialog added last.
  std::string LastNewLookupValueAdded;
  // The household the select-household dialog chose (0: a new household).
  int32_t ReassignedHousehold_ID = 0;
  // The completed date the handbooks tab and its dialog agree on.
  TDateTime TempHandbookCompletedDate = 0;
  // The photo the photo list shows; 0 again when the list closes.
  int32_t PhotoIDForPhotoList = 0;

  // ---- the new-year set-up: set while it runs, with the year it sets up
  bool RunningNewYearSetup = false;
  std::string NYS_Club_Year;
  // The meeting interval of the year being set up (7 weekly, 1 daily).
  int32_t NYS_Meeting_Interval = 7;
  // Set after a completed set-up: the administration window runs its
  // follow-up.
  bool NeedToRunAdminNYSFollowup = false;

  // True when the active clubs of the current club year all meet on one
  // weekday (Administration.OneClubSessionPerWeek).
  bool OneClubSessionPerWeek = false;
  // Set when a club date's attendance changed; the home page recounts.
  bool NeedToRefreshHomePageAttendance = false;
  // Option Use_Default_Area_Code is "Yes": seven-digit numbers get the
  // church's area code.
  bool UseDefaultAreacode = false;
  // The current club year's meeting interval (7 weekly, 1 daily) and the
  // word the week caption uses for it ("Week" or "Day").
  int32_t Current_Meeting_Interval = 7;
  std::string Current_Meeting_Mode = "Week";
};

// The routines object a Part's routines belong to: one Part calls the
// others' through it.
TMainWindowRoutines& RoutinesOf(TMainWindowState& aPart);

}  // namespace ks
