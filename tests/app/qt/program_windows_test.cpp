// The program under the Qt backend on the offscreen platform: the start
// through the program entry with the name and password typed as Qt key
// events, and pictures of the program's windows.  The pictures go to
// $KS_SCREENSHOTS when it is set, else into the test's folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/data_not_found_dialog.h"
#include "app/foundation/dialog_select_member.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_user.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/formmaintenancelogin.h"
#include "app/foundation/formsmallwindows.h"
#include "app/foundation/formsplash.h"
#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "app/main/formmain.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/registration.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/foundation/login_fixture.h"
#include "tests/app/qt/program_qt_fixture.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace kstest::foundation {
namespace {

using namespace ks;

using ProgramWindowsTest = ProgramQtTest;

TEST_F(ProgramWindowsTest, TheStartReachesTheMainWindowWithKeysTypedIntoTheLogin) {
  MakeDataFolder();
  bool typed = false, mainShown = false;
  std::string userPanel, header, expectedHeader;
  int ticks = 0;
  // The script runs on a timer of the core, inside whatever loop is turning.
  TTimer driver(nullptr);
  driver.SetInterval(20);
  driver.OnTimer = [&](TPersistent*) {
    if (GaveUp(ticks, driver)) return;
    // A virtual display at a scale above 1 gives a screen below 1024 x 600,
    // whose notices the main window shows as it lays itself out.
    if (typed && !ks::qt::AnswerMessageBox().empty()) return;
    auto* login = dynamic_cast<TFormLogin*>(Application->FindForm("TFormLogin"));
    if (!typed && login != nullptr && login->Visible()) {
      typed = true;
      // The windows carry the program's icon and belong to its desktop entry.
      EXPECT_EQ(ks::qt::DesktopFileName(), "keystead");
      EXPECT_EQ(ks::qt::WindowIconWidths(*login), (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
      Picture(*login, "login.png");
      // Tab from the user name passes the password and the disabled "Log
      // In" to "Exit", which shows the focus mark.
      ks::qt::SendKeyToControl(*login->editUserName, '\t');
      ks::qt::SendKeyToControl(*login->editPassword, '\t');
      ks::qt::TurnEventLoop();
      EXPECT_EQ(login->ActiveControl(), login->btnCancel);
      Picture(*login, "login-focus-on-exit.png");
      // The password first, then the user name: "Log In" follows the
      // second field as it fills, and Enter there logs in.  The user moves
      // between the fields as a click into them would.
      Application->Dispatch(login, [login] { login->editPassword->SetFocus(); });
      for (char c : std::string(DemoPassword)) ks::qt::SendKeyToControl(*login->editPassword, c);
      Application->Dispatch(login, [login] { login->editUserName->SetFocus(); });
      EXPECT_FALSE(login->btnOK->Enabled());
      for (char c : std::string("demo")) ks::qt::SendKeyToControl(*login->editUserName, c);
      ks::qt::TurnEventLoop();
      EXPECT_EQ(login->editUserName->Text(), "demo");
      EXPECT_TRUE(login->btnOK->Enabled());
      ks::qt::SendKeyToControl(*login->editUserName, '\r');
      return;
    }
    auto* main = dynamic_cast<TFormMain*>(Application->MainForm());
    if (main != nullptr && main->Visible()) {
      mainShown = true;
      driver.SetEnabled(false);
      ks::qt::TurnEventLoop();
      userPanel = main->dxBarStaticUserName->Text();
      // The header shows the sample year and today's club date (16 December
      // 2026, week 14, while the sample calendar's dates lie around today).
      header = main->cxComboBoxCurrentClubYear->Text() + " " + main->cxComboBoxCurrentClubDate->Text() + " " +
               main->dxBarStaticCurrentWeek->Caption();
      expectedHeader = CurrentClubYear() + " " + DateToStr(CurrentClubDate()) + " Week " +
                       std::to_string(CurrentWeekNumber());
      Picture(*main, "main-window.png");
      // Each main tab with the tabs on the left, then one with the tabs on
      // top.
      std::string error;
      for (int i = 0; i < main->cxPageControlMain->PageCount(); ++i) {
        TTabSheet* tab = main->cxPageControlMain->Pages(i);
        if (!tab->TabVisible()) continue;
        Application->Dispatch(tab, [main, tab] { main->cxPageControlMain->SetActivePage(tab); });
        ks::qt::TurnEventLoop();
        Picture(*main, "main-tab-" + tab->Name().substr(std::string("TabSheet").size()) + ".png");
      }
      Application->Dispatch(main, [main] { main->ActionSetTabPositionTop->Execute(); });
      ks::qt::TurnEventLoop();
      Picture(*main, "main-tabs-on-top.png");
      // On a screen narrower than 1024 the side tabs warn again.
      if (Screen.Width() < 1024) ks::qt::AnswerNextMessageBoxYes();
      Application->Dispatch(main, [main] {
        main->ActionSetTabPositionLeft->Execute();
        main->SelectFirstMainTab();
      });
      ks::qt::TurnEventLoop();
      // The File, Style and Tools menus open.
      for (const auto& [index, name] : {std::pair{0, "file"}, std::pair{2, "style"}, std::pair{4, "tools"}})
        EXPECT_TRUE(ks::qt::SaveFormWithMenuPng(*main, index, Shot(std::string("main-window-") + name + "-menu.png"), error))
            << error;
      // The Window menu open with the account window listed.
      FormManager()->OpenForm("TFormUser", 100);
      ks::qt::TurnEventLoop();
      EXPECT_TRUE(ks::qt::SaveFormWithMenuPng(*main, 3, Shot("main-window-window-menu.png"), error)) << error;
      for (TForm* w : FormManager()->Windows()) {
        dynamic_cast<TFormUser*>(w)->CancelAllChanges();
        delete w;
      }
      // The close query's question, answered Yes from Qt's own timer (the
      // box's loop turns it).
      ks::qt::AnswerNextMessageBoxYes();
      main->Close();
    }
  };
  driver.SetEnabled(true);
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(typed);
  EXPECT_TRUE(mainShown);
  EXPECT_EQ(userPanel, "User: Demonstration Administrator");
  EXPECT_EQ(header, expectedHeader);
  EXPECT_EQ(header.rfind("2026-2027 ", 0), 0u) << header;
}

TEST_F(ProgramWindowsTest, PicturesOfTheSmallWindows) {
  auto* splash = MakeForm<TFormSplash>(Application);
  splash->Show();
  ks::qt::TurnEventLoop();
  Picture(*splash, "splash.png");
  delete splash;

  auto* notFound = MakeForm<TDialogDataNotFound>(Application);
  notFound->SetPath("/home/secretary/Keystead/Data");
  notFound->Show();
  ks::qt::TurnEventLoop();
  Picture(*notFound, "data-not-found.png");
  notFound->Hide();
  // Modal, as the start shows it (its window active): Tab to "OK" shows
  // the focus mark.
  TTimer driver(nullptr);
  driver.SetInterval(20);
  driver.OnTimer = [&](TPersistent*) {
    driver.SetEnabled(false);
    Application->Dispatch(notFound, [notFound] { notFound->rgChoice->SetFocus(); });
    ks::qt::SendKeyToControl(*notFound->rgChoice, '\t');
    ks::qt::TurnEventLoop();
    EXPECT_EQ(notFound->ActiveControl(), notFound->btnOK);
    Picture(*notFound, "data-not-found-focus-on-ok.png");
    notFound->SetModalResult(mrCancel);
  };
  driver.SetEnabled(true);
  TComponentRef<TForm> notFoundRef(notFound);
  notFound->ShowModal();
  Application->ProcessMessages();  // the dialog frees itself on closing
  EXPECT_EQ(notFoundRef.Get(), nullptr);

  SetVersion("1.0.0.1", 1001);
  auto* about = MakeForm<TFormAboutBox>(Application);
  about->Show();
  ks::qt::TurnEventLoop();
  Picture(*about, "about-box.png");
  delete about;

  // The two dialogs that read tables, over the starting folder.
  MakeDataFolder();
  auto* dm0 = new TDM0(Application);
  dm0->KSDBDatabase1->SetDirectory(dir_.File("Data"));
  dm0->KSDBDatabase1->Open();
  new TDM1(Application);
  SetReportPath(dir_.path());
  auto* exportDlg = MakeForm<TFormExportDlg>(Application);
  exportDlg->SetFilename("Clubbers");
  exportDlg->Show();
  ks::qt::TurnEventLoop();
  Picture(*exportDlg, "export-dialog.png");
  delete exportDlg;
  auto* picker = MakeForm<TDialogSelectMember>(Application);
  picker->SetSearchText("a");
  picker->Show();
  ks::qt::TurnEventLoop();
  Picture(*picker, "member-picker.png");
  delete picker;
  dm0->KSDBDatabase1->Close();

  auto* notice = MakeForm<TFormMaintenanceModeLoginMsgDlg>(Application);
  notice->Show();
  ks::qt::TurnEventLoop();
  Picture(*notice, "maintenance-notice-170.png");
  notice->SetHeight(TFormMaintenanceModeLoginMsgDlg::TallHeight);
  notice->editUserName->SetEnabled(true);
  notice->editPassword->SetEnabled(true);
  ks::qt::TurnEventLoop();
  Picture(*notice, "maintenance-notice-290.png");
  delete notice;
}

// The same start and pictures on a real X display, at 1x, 1.5x and 2x:
// the program's windows as a user meets them.  The pictures go to
// <pictures>/xvfb-<scale>/.
TEST_F(ProgramWindowsTest, TheStartAndThePicturesOnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  for (const char* scale : {"1", "1.5", "2"}) {
    SCOPED_TRACE(scale);
    const std::string pictures = Shot(std::string("xvfb-") + scale);
    std::filesystem::create_directories(pictures);
    std::string output;
    EXPECT_EQ(kstest::RunUnderXvfb("ProgramWindowsTest.TheStart*:ProgramWindowsTest.Pictures*", pictures, scale, output), 0)
        << output;
    EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
    for (const char* png : {"login.png", "login-focus-on-exit.png", "data-not-found-focus-on-ok.png", "main-window.png"})
      EXPECT_TRUE(std::filesystem::exists(pictures + "/" + png)) << png;
  }
}

}  // namespace
}  // namespace kstest::foundation
