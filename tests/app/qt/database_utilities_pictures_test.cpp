// The database utilities shown for real (Qt, offscreen) over the sample
// data, in the mode with every tab:
//
// database-utilities-<tab>.png: each of the five tabs (Backup with its path,
// name and description fields and the program-copy box; Restore with its two
// browse fields and the read-only description; Optimize with its header,
// explanation, five options and two radio buttons; Repair with its texts;
// Log with the fixed-pitch memo).
// database-utilities-running.png: the Log tab as a run shows it: Close
// reading "Cancel", the progress bar part way, the status line.
// database-utilities-gated.png: the caption and status line of the gate
// when a second account is logged in, Start and the path fields disabled.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/main/main_routines.h"
#include "engine/access/database.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace ks {
namespace {

class DatabaseUtilitiesQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    SetVersion("5.8.0.5", 5080005);
    SetIsPrimaryDatabase(true);
    SetCurrentClubYear("2026-2027");
    SetDataPath(DM0()->KSDBDatabase1->Directory());
    DatabaseUtilitiesState() = {};
    FMain = std::make_unique<TMainWindowRoutines>();
  }
  void TearDown() override {
    FMain.reset();
    TDataModulesQtTest::TearDown();
  }
  kstest::TempDir FDir;
  std::unique_ptr<TMainWindowRoutines> FMain;
};

TEST_F(DatabaseUtilitiesQtTest, PicturesOfEveryTabARunAndTheGate) {
  auto* d = MakeForm<TFormDatabaseUtilitiesDlg>(Application);
  d->Show();
  EXPECT_EQ(d->Caption(), "Database Utilities: ");
  // A real click on an option reaches the option rules.
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "database-utilities-optimize.png");
  qt::ClickControl(*d->cxCheckBoxRecalcFeeBalances, 8, 8);
  qt::TurnEventLoop();
  Application->ProcessMessages();
  EXPECT_TRUE(d->cxCheckBoxRecalcFeeBalances->Checked());
  EXPECT_FALSE(d->cxCheckBoxRebuildIndexes->Enabled());
  EXPECT_TRUE(d->cxRadioButtonAllClubYears->Enabled());
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "database-utilities-optimize-fees.png");
  for (const auto& [sheet, name] : {std::pair{d->cxTabSheetBackup, "backup"}, std::pair{d->cxTabSheetRestore, "restore"},
                                    std::pair{d->cxTabSheetRepair, "repair"}, std::pair{d->cxTabSheetLog, "log"}}) {
    d->cxPageControl1->SetActivePage(sheet);
    kstest::qtpictures::SaveWindowPng(*d, FDir.path(), std::string("database-utilities-") + name + ".png");
  }

  // The Log tab as a run shows it.
  d->AddLogLine("Optimization process started at: 12/16/2026 7:00:00 PM   (using version 5.8.0.5)");
  d->AddLogLine(" ");
  d->AddLogLine("Verifying the integrity of all tables in " + DataPath());
  d->SetStatus("Optimizing and rebuilding indexes for table: Person");
  d->cxButtonCancel->SetCaption("Cancel");
  d->cxButtonStart->SetEnabled(false);
  d->cxProgressBar1->SetVisible(true);
  d->cxProgressBar1->SetPosition(40);
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "database-utilities-running.png");
  delete d;

  Exec("update DB_User set Is_Logged_In = True where User_ID in (100, 101)");
  d = MakeForm<TFormDatabaseUtilitiesDlg>(Application);
  d->SetIsBackupOnly(true);
  d->Show();
  EXPECT_EQ(d->Caption(), "Database Utilities: ** disabled because more than 1 user is logged in **");
  EXPECT_FALSE(d->cxButtonStart->Enabled());
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "database-utilities-gated.png");
  delete d;
}

// The same pictures on a real X display with a window manager, at 1x and 2x.
TEST(DatabaseUtilitiesXvfbTest, ThePicturesOnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  kstest::TempDir dir;
  std::filesystem::create_directories(dir.File("pictures"));
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(scale);
    std::string output;
    EXPECT_EQ(kstest::RunUnderXvfb("DatabaseUtilitiesQtTest.*", dir.File("pictures"), scale, output,
                                   kstest::WindowManager()),
              0)
        << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace ks
