// The new club year set-up wizard shown for real (Qt, offscreen) over the
// starting folder with a new club year 2027-2028 (pictures under
// $KS_SCREENSHOTS when set).  The folder has no backup date, so the run
// stays disabled throughout:
//
// new-year-setup-introduction.png: the caption "New Year Setup:  ** disabled
// because the last backup was created … days ago. >>>", the introduction,
// "Backup" and the yellow caution naming one clubber with a blank Gender
// field (refreshed by a click on it).
// new-year-setup-step1.png: 2027-2028 chosen, 8 September 2027 to 24 May
// 2028, the six clubs of 2026-2027 with those dates and "Wednesday", the
// excluded dates of the sample; the year list and the dates disabled for
// want of a recent backup.
// new-year-setup-step3.png: the club assignment chart copied from 2026-2027,
// its column "Club Name in 2027-2028", and the club names of the year.
// new-year-setup-step4.png: the resets, the fee note naming the payor of
// waived fees, the offering fund "General" and the permission boxes.
// new-year-setup-step5.png: "Begin Processing" and "Print the log" disabled,
// the backup message on yellow, the empty log.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/new_year_setup_window.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class NewYearSetupQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(NewYearSetupQtTest, PicturesOfThePages) {
  StartOnTheClubDate();
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2027-2028', 2, 7)");
  Exec("update Administration set Last_Backup = NULL");
  Exec("update Person set Gender = 'Female' where Member_Type = 'Clubber' and (Gender is null or Gender = '')");
  Exec("update Person set Grade = '3' where Member_Type = 'Clubber' and (Grade is null or Grade = '')");
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  auto* w = MakeForm<TFormNewYearSetup>(Application);
  w->Show();
  qt::TurnEventLoop();
  EXPECT_FALSE(w->cxLabelCaution->Visible());
  const std::string clubber =
      Value("select Person_ID from Person where Member_Type = 'Clubber' and Status = 'Active' order by Person_ID");
  Exec("update Person set Gender = NULL where Person_ID = " + clubber);
  // A click on the caution refreshes it; with nothing shown yet, a page
  // change does.
  w->cxPageControlNewYearSetup->SetActivePage(w->tsStep1);
  w->cxPageControlNewYearSetup->SetActivePage(w->tsIntroduction);
  qt::TurnEventLoop();
  ASSERT_TRUE(w->cxLabelCaution->Visible());
  qt::ClickControl(*w->cxLabelCaution, 10, 10);
  qt::TurnEventLoop();
  EXPECT_EQ(w->cxLabelCaution->Caption().rfind("Caution:  There are 1 clubbers with a blank Gender field. ", 0), 0u);
  EXPECT_EQ(w->Caption().rfind("New Year Setup:  ** disabled because the last backup was created ", 0), 0u);
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "new-year-setup-introduction.png");

  w->cxPageControlNewYearSetup->SetActivePage(w->tsStep1);
  w->cxComboBoxNewClubYear->SetItemIndex(w->cxComboBoxNewClubYear->Items.IndexOf("2027-2028"));
  w->cxDateEditStartingDate->UserPickDate(EncodeDate(2027, 9, 8));
  w->cxDateEditEndingDate->UserPickDate(EncodeDate(2028, 5, 24));
  qt::TurnEventLoop();
  EXPECT_EQ(w->cxGridGenClubForNYSTV1->DataController().RecordCount(), 6);
  EXPECT_EQ(Value("select count(*) from \"\\Memory\\MemTableGenClubForNYS\" where Meeting_Day = 'Wednesday' and "
                  "Ending_Date = '2028-05-24'"),
            "6");
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "new-year-setup-step1.png");

  w->cxPageControlNewYearSetup->SetActivePage(w->tsStep3);
  qt::TurnEventLoop();
  EXPECT_GT(w->cxGridClubAssignmentTV1->DataController().RecordCount(), 0);
  EXPECT_EQ(w->cxGridClubAssignmentTV1Club_Name->Caption, "Club Name in 2027-2028");
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "new-year-setup-step3.png");

  w->cxPageControlNewYearSetup->SetActivePage(w->tsStep4);
  qt::TurnEventLoop();
  EXPECT_EQ(w->cxComboBoxOfferingFund->Text(), "General");
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "new-year-setup-step4.png");

  w->cxPageControlNewYearSetup->SetActivePage(w->tsStep5);
  qt::TurnEventLoop();
  EXPECT_FALSE(w->cxButtonBeginProcessing->Enabled());
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "new-year-setup-step5.png");
  delete w;
  Exec("drop table if exists \"\\Memory\\MemTableGenClubForNYS\"");
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
