// The attendance award dialog shown for real (Qt, offscreen) over the
// starting folder's sample activity, club year 2026-2027, with a club and a
// church rule of up to nine absences a quarter for every base club
// (pictures under $KS_SCREENSHOTS when set):
//
// attendance-awards-dialog.png: "Attendance Award Procedure" as it opens:
// the header with the current club date and its quarter, "Club Year:"
// 2026-2027, "Club Quarter:" of the current date with its semester,
// "Member Type:" Clubber, "Date Earned:" the current club date, "Award
// Received:" unticked, no note, both lists empty.
// attendance-awards-dialog-run.png: the same after a run for the 1st
// quarter, started by a click on "Generate Awards": the eligible clubbers
// in both lists, the progress bar hidden, "Close" and "Generate Awards"
// disabled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/attendance_awards_dialog.h"
#include "app/programme/programme_registration.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/timers.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class AttendanceAwardsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(AttendanceAwardsQtTest, PicturesOfTheDialogAtOpeningAndAfterARun) {
  StartOnTheClubDate();
  SetCurrentClubQuarter("2nd");
  std::vector<std::string> bases;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select distinct Base_Club from Gen_Club_Name where Club_Year = '2026-2027'");
    q.Open();
    for (; !q.Eof(); q.Next()) bases.push_back(q.Fields().Fields(0)->AsString());
  }
  ASSERT_FALSE(bases.empty());
  for (const std::string& base : bases)
    for (const char* category : {"Club", "SS"})
      Exec("insert into Gen_Attendance_Award (Base_Club, Category, Include, Award_Term, Max_Unexcused, Award_Name, "
           "Award_Item_Number) values ('" + base + "', '" + category +
           "', True, 'Quarter', 9, 'Sparks Section Star', 'KA3021')");
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  RegisterProgrammeWindows();
  auto* d = MakeForm<TFormAttendanceAwardsDlg>(Application);
  d->Show();
  qt::TurnEventLoop();
  EXPECT_EQ(d->lblSemester->Caption().empty(), d->cbQuarter->ItemIndex() < 0);
  kstest::qtpictures::SaveWindowPng(*d, Dir.path(), "attendance-awards-dialog.png");

  // The two summaries are answered as they come up.
  std::vector<std::string> boxes;
  TTimer watch{nullptr};
  watch.SetInterval(50);
  watch.OnTimer = [&](TPersistent*) {
    const std::string box = qt::AnswerMessageBox();
    if (!box.empty()) boxes.push_back(box);
  };
  watch.SetEnabled(true);
  d->cbQuarter->UserSelect(0);
  qt::TurnEventLoop();
  ASSERT_TRUE(d->btnGenerate->Enabled());
  qt::ClickControl(*d->btnGenerate, d->btnGenerate->Width() / 2, d->btnGenerate->Height() / 2);
  qt::TurnEventLoop();
  watch.SetEnabled(false);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_GT(d->lbClubAttendance->Items.Count(), 0);
  EXPECT_GT(d->lbChurchAttendance->Items.Count(), 0);
  EXPECT_EQ(d->btnClose->Caption(), "Close");
  EXPECT_FALSE(d->btnGenerate->Enabled());
  kstest::qtpictures::SaveWindowPng(*d, Dir.path(), "attendance-awards-dialog-run.png");
  delete d;
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
