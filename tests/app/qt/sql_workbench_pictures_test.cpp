// The engine buffer settings dialog and the SQL workbench shown for real
// (Qt, offscreen) over the sample data:
//
// database-config-dialog.png: the six buffer editors with the running
// engine's values, their default and maximum texts, OK and Cancel.
// sql-workbench-result.png: "select * from Person" typed and run by real
// clicks: the members in the grid, panel 1 with the row count and panel 2
// with the run's report.
// sql-workbench-live.png: the live switch ticked: the header 55 pixels high
// with the yellow band, the navigator's record buttons shown.
// sql-workbench-refused.png: after "drop table Person" was refused (its box
// answered): both status panels cleared, the text kept in the SQL box.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_config_dialog.h"
#include "app/maintenance/sql_workbench.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class SQLWorkbenchQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    FMain = std::make_unique<TMainWindowRoutines>();
    SetExePath(FDir.path());
    SetIsPrimaryDatabase(true);
    SQLWorkbenchLocked() = false;
  }
  void TearDown() override {
    FMain.reset();
    TDataModulesQtTest::TearDown();
  }
  kstest::TempDir FDir;
  std::unique_ptr<TMainWindowRoutines> FMain;
};

TEST_F(SQLWorkbenchQtTest, PicturesOfTheBufferDialogAResultTheLiveSwitchAndARefusal) {
  auto* config = MakeForm<TFormDatabaseConfigDlg>(Application);
  config->Show();
  qt::TurnEventLoop();
  EXPECT_EQ(config->Editors()[0]->Value(), 16384);
  kstest::qtpictures::SaveWindowPng(*config, FDir.path(), "database-config-dialog.png");
  delete config;

  auto* w = MakeForm<TFormSQLWorkbench>(Application);
  ASSERT_TRUE(w->Visible());
  qt::ClickControl(*w->memoSQL, 20, 20);
  qt::TypeIntoWindow(*w, "select * from Person");
  qt::ClickControl(*w->btnRunSQL, 20, 10);
  qt::TurnEventLoop();
  const std::string members = Value("select count(*) from Person");
  EXPECT_EQ(w->StatusBar->Panels(0)->Text(), members + " records");
  EXPECT_EQ(w->cxGridTV->DataController().RecordCount(), std::stoi(members));
  kstest::qtpictures::SaveWindowPng(*w, FDir.path(), "sql-workbench-result.png");

  qt::ClickControl(*w->cxCheckBoxRequestLive, 6, 6);
  qt::TurnEventLoop();
  EXPECT_EQ(w->PanelClientAreaHeader->Height(), 55);
  kstest::qtpictures::SaveWindowPng(*w, FDir.path(), "sql-workbench-live.png");
  qt::ClickControl(*w->cxCheckBoxRequestLive, 6, 6);
  qt::TurnEventLoop();

  qt::ClickControl(*w->memoSQL, 20, 20);
  qt::SendKeyToWindow(*w, 'A', ssCtrl);
  qt::TypeIntoWindow(*w, "drop table Person");
  qt::AnswerNextMessageBoxYes();
  qt::ClickControl(*w->btnRunSQL, 20, 10);
  qt::TurnEventLoop();
  EXPECT_EQ(w->RefusalCount(), 1);
  EXPECT_EQ(w->StatusBar->Panels(1)->Text(), "");
  kstest::qtpictures::SaveWindowPng(*w, FDir.path(), "sql-workbench-refused.png");
  delete w;
}

}  // namespace
}  // namespace ks
