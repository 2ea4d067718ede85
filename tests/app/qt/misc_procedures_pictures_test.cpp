// The misc procedures window shown for real (Qt, offscreen) over the sample
// data:
//
// misc-procedures-misc.png: the first tab as opened: the yellow backup
// notice with Backup beside it, the empty message line and the fourteen
// procedure buttons, the award check disabled.
// misc-procedures-advanced.png: the Advanced tab: the caution notice, the
// ten buttons and the empty log box.
// misc-procedures-gated.png: a Secondary copy checked out: the caption and
// bold message line of the gate, every procedure button disabled.
// misc-procedures-club-dates.png: the log box at the end of the removal of
// duplicate club dates, started by a real click and a Yes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/misc_procedures_dialog.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace ks {
namespace {

class MiscProceduresQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    FMain = std::make_unique<TMainWindowRoutines>();
  }
  void TearDown() override {
    FMain.reset();
    TDataModulesQtTest::TearDown();
  }
  kstest::TempDir FDir;
  std::unique_ptr<TMainWindowRoutines> FMain;
};

TEST_F(MiscProceduresQtTest, PicturesOfBothTabsTheGateAndTheClubDatesLog) {
  auto* d = MakeForm<TFormDBMiscUtils>(Application);
  d->Show();
  EXPECT_EQ(d->Caption(), "Misc Procedures");
  EXPECT_FALSE(d->cxButtonCheckAllHandbooksForAwards->Enabled());
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "misc-procedures-misc.png");
  d->cxPageControl1->SetActivePage(d->cxTabSheetAdvanced);
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "misc-procedures-advanced.png");

  // A duplicate club date, removed by a real click answered Yes.
  Exec(
      "insert into Club_Session (Club_Year, Club_Name, Session_Date, IsClubDate) values ('2026-2027', 'Sparks', "
      "'2026-11-11', True)");
  qt::AnswerNextMessageBoxYes();
  qt::ClickControl(*d->cxButtonDeleteDupClub_SessionRecords, 20, 10);
  qt::TurnEventLoop();
  Application->ProcessMessages();
  const std::vector<std::string> log = d->LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Process Complete.");
  EXPECT_EQ(Value("select count(*) from Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11'"), "1");
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "misc-procedures-club-dates.png");
  delete d;

  Exec(
      "insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values ('Copy', True, "
      "True, 3)");
  d = MakeForm<TFormDBMiscUtils>(Application);
  d->Show();
  EXPECT_EQ(d->Caption(), "Misc Procedures: ** disabled because there clubs checked out **");
  EXPECT_FALSE(d->cxButtonClearLeaderName->Enabled());
  EXPECT_TRUE(d->cxButtonBackup->Enabled());
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "misc-procedures-gated.png");
  delete d;
}

// The same pictures on a real X display with a window manager, at 1x and 2x.
TEST(MiscProceduresXvfbTest, ThePicturesOnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  kstest::TempDir dir;
  std::filesystem::create_directories(dir.File("pictures"));
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(scale);
    std::string output;
    EXPECT_EQ(
        kstest::RunUnderXvfb("MiscProceduresQtTest.*", dir.File("pictures"), scale, output, kstest::WindowManager()), 0)
        << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace ks
