// The administration window's Club Setup tab shown for real (Qt, offscreen)
// over the starting folder (pictures under $KS_SCREENSHOTS when set):
//
// admin-club-names.png: "Club Names, Logos, Dues and Points" for 2026-2027,
// "Active": one card per club side by side, the captions "Weekly Dues
// Amount", "Annual Dues Amount" and the custom rows named after the custom
// fields, the logo panel of the first club.
// admin-club-names-two-clubs.png: 2025-2026 with its two clubs, the first
// with a logo loaded.
// admin-club-assignments.png: the grade and gender chart of 2026-2027 with
// its notice and the entrance booklets.
// admin-club-calendars.png: the calendar of 2026-2027 grouped by club, each
// group with its count of records, the notes panel shown.
// admin-grade-assignments.png: the ages and their grades with the reference
// month and day.
// admin-team-names.png: the team names of 2026-2027.
// admin-base-clubs.png: the base clubs (the tab a support account sees).
// admin-custom-fields.png: the three custom fields and their display names.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/admin_window.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/pictures.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class AdminClubSetupQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(AdminClubSetupQtTest, PicturesOfTheSevenSubTabs) {
  StartOnTheClubDate();
  SetCurrentUser(50, "support", "Support", "Administrator", 2);
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2025-2026', 0, 7)");
  for (const char* club : {"Sparks", "T&T"}) {
    Exec(std::string("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status, Meeting_Day, "
                     "Session_Count, Dues_Amt, Dues_Amt_Annual, Attendance_Pts) values ('2025-2026', '") +
         club + "', '" + club + "', 'Active', 'Wednesday', 30, 1, 30, 10)");
    Exec(std::string("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Meeting_Day, "
                     "IsClubDate) values ('2025-2026', '") +
         club + "', '2025-11-12', 10, 'Wednesday', True)");
  }
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  auto* w = MakeForm<TFormAdmin>(Application);
  w->SetBounds(0, 0, 1200, 700);
  w->Show();
  w->cxPageControlAdmin->SetActivePage(w->TabSheetClubSetup);
  qt::TurnEventLoop();
  const auto shoot = [&](TTabSheet* aPage, const char* aName) {
    w->cxPageControlClubSetup->SetActivePage(aPage);
    qt::TurnEventLoop();
    kstest::qtpictures::SaveWindowPng(*w, Dir.path(), aName);
  };
  shoot(w->TabSheetClubNames, "admin-club-names.png");
  EXPECT_TRUE(w->tblGen_Club_Name->Active());
  EXPECT_EQ(w->cardDues_Amt->Caption, "Weekly Dues Amount");

  w->dxBarComboClubNamesClubYear->SetItemIndex(w->dxBarComboClubNamesClubYear->Items.IndexOf("2025-2026"));
  w->SetGenClubNameFilters();
  w->tblGen_Club_Name->First();
  TBitmap logo(140, 140);
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 140; ++x)
      logo.SetPixelColor(x, y, (x - 70) * (x - 70) + (y - 70) * (y - 70) < 2500 ? TColor(0x2080F0) : TColor(0xF0F0F0));
  ASSERT_TRUE(w->cxDBImageLogo->LoadPicture(EncodeJpeg(logo, 90)));
  w->tblGen_Club_Name->Post();
  qt::TurnEventLoop();
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "admin-club-names-two-clubs.png");
  EXPECT_EQ(Value("select count(*) from Gen_Club_Name where Club_Year = '2025-2026' and Logo is not null"), "1");

  shoot(w->TabSheetClubAssignments, "admin-club-assignments.png");
  w->cxPageControlClubSetup->SetActivePage(w->TabSheetClubCalendars);
  w->ActionCalendarInfo->Execute();
  shoot(w->TabSheetClubCalendars, "admin-club-calendars.png");
  EXPECT_TRUE(w->memoCalendarInfo->Visible());
  shoot(w->TabSheetGradeAssignments, "admin-grade-assignments.png");
  shoot(w->TabSheetTeamNames, "admin-team-names.png");
  shoot(w->TabSheetBaseClubs, "admin-base-clubs.png");
  shoot(w->TabSheetCustomFields, "admin-custom-fields.png");
  delete w;
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
