// The point recalculation dialog shown for real (Qt, offscreen) over the
// starting folder's sample activity, club year 2026-2027 (pictures under
// $KS_SCREENSHOTS when set):
//
// recalculate-points-dialog.png: "Point Recalculation" after a run for the
// first member of the list, started by a click on "Run": the three texts,
// the member and "2026-2027", the log with its opening line and "Done.
// Click Refresh on the Clubber List, …", the progress bar back at 0 and the
// button reading "Close".
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/programme_registration.h"
#include "app/programme/recalculate_points_dialog.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class RecalculatePointsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(RecalculatePointsQtTest, PictureOfTheDialogAfterARun) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  SetIsPrimaryDatabase(true);
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  RegisterProgrammeWindows();
  auto* d = MakeForm<TFormRecalculateTotalPointsDlg>(Application);
  d->Show();
  qt::TurnEventLoop();
  ASSERT_GT(d->cbMember->Items.Count(), 1);
  const std::string member = d->cbMember->Items[1];
  d->cbMember->UserSelect(1);
  qt::TurnEventLoop();
  ASSERT_TRUE(d->btnRun->Enabled());
  qt::ClickControl(*d->btnRun, d->btnRun->Width() / 2, d->btnRun->Height() / 2);
  qt::TurnEventLoop();
  const TStringList log = d->cxMemo1->Lines();
  ASSERT_GT(log.Count(), 1);
  EXPECT_EQ(log[log.Count() - 1].rfind("Done.  Click Refresh on the Clubber List", 0), 0u) << log[log.Count() - 1];
  EXPECT_EQ(d->btnClose->Caption(), "Close");
  EXPECT_EQ(d->cbMember->Text(), member);
  kstest::qtpictures::SaveWindowPng(*d, Dir.path(), "recalculate-points-dialog.png");
  delete d;
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
