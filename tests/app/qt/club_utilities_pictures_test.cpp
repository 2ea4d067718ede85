// The club date dialog and the club utilities shown for real (Qt,
// offscreen) over the starting folder's 2026-2027 calendar (pictures under
// $KS_SCREENSHOTS when set):
//
// club-dates-add.png: "Club Date Modifications" after a click on "Add a new
//   Club Session Date", with 09/02/2026 typed: the two date kinds, every
//   club checked, the add inputs enabled with 2026-2027 and the estimated
//   quarter, the delete inputs disabled, "Run" enabled.
// club-dates-checked-out.png: the same dialog with a club checked out: the
//   caption and the label carry the warning, "Run" is gone.
// add-new-club.png: "New Club for the 2026-2027 Club Year" on "Create a new
//   set of dates" from 09/02/2026 to 01/20/2027 with two excluded dates in
//   the grid, the copying inputs disabled.
// copy-themes.png: "Copy Themes" with Sparks to Trek chosen and the note box
//   checked.
// merge-clubs.png: "Merge Clubs" with base club Sparks and Sparks B into
//   Sparks chosen, "Run" enabled.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/add_new_club_dialog.h"
#include "app/programme/club_date_changes_dialog.h"
#include "app/programme/copy_themes_dialog.h"
#include "app/programme/merge_clubs_dialog.h"
#include "app/programme/programme_registration.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class ClubUtilitiesQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    Exec("delete from Club_Date_Exclude");
    SetFormManager(&FManager);
    RegisterProgrammeWindows();
  }
  void TearDown() override {
    SetFormManager(nullptr);
    TDataModulesQtTest::TearDown();
  }
  static void Click(TControl& aControl) {
    qt::ClickControl(aControl, aControl.Width() / 2, aControl.Height() / 2);
    qt::TurnEventLoop();
  }
  kstest::TempDir Dir;
  TMainWindowRoutines FRoutines;
  TFormManager FManager;
};

TEST_F(ClubUtilitiesQtTest, PicturesOfTheClubDateDialog) {
  auto* d = MakeForm<TFormSessionModDlg>(Application);
  d->Show();
  qt::TurnEventLoop();
  Click(*d->rbAddDate);
  ASSERT_TRUE(d->rbAddDate->Checked());
  EXPECT_TRUE(d->edAddDate->Enabled());
  EXPECT_FALSE(d->cbDeleteDate->Enabled());
  d->edAddDate->SetText("09/02/2026");
  qt::TurnEventLoop();
  EXPECT_EQ(d->cbAddYear->Text(), "2026-2027");
  EXPECT_EQ(d->cbQuarter->Text(), "1st");
  EXPECT_TRUE(d->btnRun->Enabled());
  kstest::qtpictures::SaveWindowPng(*d, Dir.path(), "club-dates-add.png");
  delete d;

  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values ('Copy', True, "
       "True, 7)");
  qt::AnswerNextMessageBoxYes();
  d = MakeForm<TFormSessionModDlg>(Application);
  d->Show();
  qt::TurnEventLoop();
  Click(*d->rbAddDate);
  EXPECT_FALSE(d->btnRun->Visible());
  EXPECT_EQ(d->lblMessage->Caption(), "*** THIS UTILITY SHOULD NOT BE RUN WHEN CLUBS ARE CHECKED OUT ***");
  kstest::qtpictures::SaveWindowPng(*d, Dir.path(), "club-dates-checked-out.png");
  delete d;
}

TEST_F(ClubUtilitiesQtTest, PicturesOfTheClubUtilities) {
  auto* a = MakeForm<TFormAddNewClubDlg>(Application);
  a->SetClub_Year("2026-2027");
  a->Show();
  qt::TurnEventLoop();
  a->edClubName->SetText("Sparks B");
  a->cbBaseClub->SetItemIndex(a->cbBaseClub->Items.IndexOf("Sparks"));
  Click(*a->rbNewDates);
  ASSERT_TRUE(a->rbNewDates->Checked());
  a->edStartingDate->SetText("09/02/2026");
  a->edEndingDate->SetText("01/20/2027");
  for (const char* date : {"11/25/2026", "12/23/2026"}) {
    a->edExcludeDate->SetText(date);
    Click(*a->btnAddExcludedDate);
  }
  EXPECT_EQ(Value("select count(*) from Club_Date_Exclude"), "2");
  EXPECT_TRUE(a->btnCreate->Enabled());
  EXPECT_FALSE(a->cbPatternClub->Enabled());
  kstest::qtpictures::SaveWindowPng(*a, Dir.path(), "add-new-club.png");
  delete a;

  auto* c = MakeForm<TFormCopyThemesDlg>(Application);
  c->Show();
  qt::TurnEventLoop();
  c->cbSourceClub->SetItemIndex(c->cbSourceClub->Items.IndexOf("Sparks"));
  c->cbTargetClub->SetItemIndex(c->cbTargetClub->Items.IndexOf("Trek"));
  // On the box itself: the control is wider than its text.
  qt::ClickControl(*c->chkNote, 8, c->chkNote->Height() / 2);
  qt::TurnEventLoop();
  EXPECT_TRUE(c->chkNote->Checked());
  EXPECT_TRUE(c->btnCopy->Enabled());
  kstest::qtpictures::SaveWindowPng(*c, Dir.path(), "copy-themes.png");
  delete c;

  Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Logical_Order, Club_Status) values "
       "('2026-2027', 'Sparks B', 'Sparks', 3, 'Active')");
  auto* m = MakeForm<TFormMergeClubsDlg>(Application);
  m->Show();
  qt::TurnEventLoop();
  m->cbBaseClub->SetItemIndex(m->cbBaseClub->Items.IndexOf("Sparks"));
  m->cbFromClub->SetItemIndex(m->cbFromClub->Items.IndexOf("Sparks B"));
  m->cbToClub->SetItemIndex(m->cbToClub->Items.IndexOf("Sparks"));
  qt::TurnEventLoop();
  EXPECT_TRUE(m->btnRun->Enabled());
  kstest::qtpictures::SaveWindowPng(*m, Dir.path(), "merge-clubs.png");
  delete m;
}

}  // namespace
}  // namespace ks
