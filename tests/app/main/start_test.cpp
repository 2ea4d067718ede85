// The program's start, headless through the program entry: the program
// file in a test folder with the starting DATA folder beside it, a fresh
// settings folder, and the sample accounts with fast hash forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/data_not_found_dialog.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/formmaintenancelogin.h"
#include "app/foundation/formsplash.h"
#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/containers.h"
#include "platform/ui/menus.h"
#include "tests/app/foundation/login_fixture.h"
#include "tests/app/main/start_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

// The main window is the window manager's shell: the manager lives from the
// start-up to the close, the status bar's progress bar runs the long
// operations, and the "Windows" menu follows the manager's list.
TEST_F(StartTest, TheMainWindowServesTheWindowManager) {
  // Both calls only queue work: the login's answer waits for the dialog, and the window check is
  // posted to the message loop. They therefore have to come before RunKeysteadProgram, which does
  // not return until the program has ended.
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_EQ(MainWindowShell(), &main);
    // A failed ASSERT inside this lambda leaves the lambda, not the test. CloseMainWindowWhenShown
    // then still closes the main window, so the message loop ends and the run does not hang.
    ASSERT_NE(FormManager(), nullptr);

    TProgressBar* bar = main.cxProgressBar;
    ksdb::TKSDBTable& table = *DM1()->tblOption;
    EXPECT_EQ(main.dxStatusBarMainContainer2->Control(), bar);
    EXPECT_FALSE(bar->Visible());
    main.LongProcessPrepare(&table, 3);
    EXPECT_TRUE(bar->Visible());
    EXPECT_EQ(bar->Max(), 3);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(Screen.Cursor(), TCursor::crHourGlass);
    EXPECT_TRUE(table.ControlsDisabled());
    for (int step = 1; step <= 3; ++step) {
      main.LongProcessProgress();
      EXPECT_EQ(bar->Position(), step);
    }
    // The argument is a position, not an increment. The loop above has moved the bar from 0 to 3,
    // and this call sets it back to 1. Without an argument each call adds one.
    main.LongProcessProgress(1);
    EXPECT_EQ(bar->Position(), 1);
    // Cleanup gets the same table as Prepare, because it is that table's controls that were
    // disabled and must be enabled again.
    main.LongProcessCleanup(&table);
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
    EXPECT_FALSE(bar->Visible());
    // Without a dataset only the bar and the cursor change.
    main.LongProcessPrepare(nullptr, 2);
    main.LongProcessCleanup(nullptr);
    EXPECT_FALSE(bar->Visible());

    TMenuItem* windows = main.dxBarListWindows;
    // The first menu item is a heading that tells the number of windows, so the menu holds one
    // item more than the manager's list: 1 item with no window, 3 with two windows, 2 after one is
    // removed. The windows themselves start at index 1.
    ASSERT_EQ(windows->Count(), 1);
    EXPECT_EQ(windows->Items(0)->Caption(), "No windows are open");
    auto* club = new TForm(Application);
    // The ampersand tests the menu's accelerator marks. Written once here or doubled in the later
    // caption, it has to read as a single one in the item's plain caption.
    club->SetCaption("T&T Club");
    auto* other = new TForm(Application);
    other->SetCaption("Accounts");
    FormManager()->AddWindow(club, true);
    FormManager()->AddWindow(other, true);
    ASSERT_EQ(windows->Count(), 3);
    EXPECT_EQ(windows->Items(0)->Caption(), "2 windows are open");
    EXPECT_EQ(windows->Items(1)->PlainCaption(), "T&T Club");
    // A window's new caption reaches the menu.
    club->SetCaption("T&&T Club Spring");
    FormManager()->UpdateWindowsListCaption(club);
    EXPECT_EQ(windows->Items(1)->PlainCaption(), "T&T Club Spring");
    club->Show();
    // Minimized first, so that the click on the menu item has something to restore; on a window in
    // its normal state the check for wsNormal would prove nothing.
    club->Minimize();
    windows->Items(1)->Click();
    EXPECT_EQ(club->WindowState(), TWindowState::wsNormal);
    EXPECT_TRUE(club->Visible());
    // Removing a window takes it off the manager's list and the menu but does not free it. The
    // test still holds the form and deletes it further down.
    FormManager()->RemoveWindow(other);
    ASSERT_EQ(windows->Count(), 2);
    EXPECT_EQ(windows->Items(0)->Caption(), "1 window is open");
    EXPECT_EQ(windows->Items(1)->PlainCaption(), "T&T Club Spring");

    // The last active window is forgotten when it is freed.
    main.SetLastActiveForm(club);
    EXPECT_EQ(main.LastActiveForm(), club);
    // The window leaves the manager's list before it is deleted, so the list holds no pointer to a
    // freed form when the main window closes.
    FormManager()->RemoveWindow(club);
    delete club;
    delete other;
    EXPECT_EQ(main.LastActiveForm(), nullptr);

    main.SwitchMinuteTimerOn();
    EXPECT_TRUE(main.Timer1->Enabled());
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  // The checks above sit in a callback that runs once the main window shows. If the start ended
  // earlier they would be skipped without a failure, and this flag is what reveals it.
  EXPECT_TRUE(mainShown_);
  EXPECT_EQ(FormManager(), nullptr) << "the main window's close frees the manager";
}

// Closing the main window with a record window still open closes that
// window before the window manager goes.
TEST_F(StartTest, ClosingTheMainWindowClosesTheOpenRecordWindows) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain&) {
    // The account window is opened in the check, which runs just before main.Close(), so it is
    // still open when the close begins.
    FormManager()->OpenForm("TFormUser", 100);
    ASSERT_EQ(FormManager()->Windows().size(), 1u);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  EXPECT_EQ(FormManager(), nullptr);
  EXPECT_EQ(Application->FindForm("TFormUser"), nullptr) << "the account window outlived the close";
}

// The DATA folder chosen by browsing at the start is what the main window's
// close stores in Administration for every copy.
TEST_F(StartTest, ABrowsedFolderIsStoredInAdministrationAtTheClose) {
  const std::string moved = Dir().File("club");
  // With the folder renamed, the program finds no DATA folder beside it and has to ask. The
  // answers are queued in the order of the start: the notice, the folder choice, then the login.
  fs::rename(DataFolder(), moved);
  ui().ExpectModal<TDialogDataNotFound>([](TDialogDataNotFound& d, TUiDriver& drv) { drv.Click(d.btnOK); });
  ui().Expect(Folder("Select the location of the DATA folder")).Answer(moved);
  ExpectLogin();
  CloseMainWindowWhenShown([](TFormMain&) {});
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  // Value opens the database under DataFolder(), so the folder has to get its old name back first.
  // The stored path still names the place it was browsed to.
  fs::rename(moved, DataFolder());
  EXPECT_EQ(Value("select Data_Path from Administration"), moved);
}

TEST_F(StartTest, FromTheFirstStartToTheMainWindowAndBack) {
  // With no settings file at the start, the values read at the end can only have been written by
  // this run.
  ASSERT_FALSE(fs::exists(SettingsFile().FileName()));
  // Leftovers of the engine's temporary tables.
  std::ofstream(DataFolder() + "/1234.dat") << "x";
  // Each stream is a temporary object, so its file is written and closed by the end of the
  // statement, before the program starts.
  std::ofstream(DataFolder() + "/Person.tmpd") << "x";
  std::string splashAtLogin, splashAfterLogin;
  bool splashShownAfterLogin = false;
  ui().ExpectModal<TFormLogin>([&](TFormLogin& d, TUiDriver& drv) {
    auto* splash = dynamic_cast<TFormSplash*>(Application->FindForm("TFormSplash"));
    ASSERT_NE(splash, nullptr);
    splashAtLogin = splash->PanelMessage->Caption();
    EXPECT_FALSE(splash->Visible()) << "hidden while the login is up";
    EXPECT_TRUE(dynamic_cast<TFormMain*>(d.Owner()) == nullptr);
    // The splash's second text, looked for at each pump until the splash
    // has gone.
    std::function<void()>* watch = Repeating();
    *watch = [&, watch] {
      auto* s = dynamic_cast<TFormSplash*>(Application->FindForm("TFormSplash"));
      // Without this return the routine would post itself again for as long as the loop runs. If
      // the splash goes before its text changes, splashAfterLogin stays empty and the comparison
      // after the run fails.
      if (s == nullptr) return;
      if (s->PanelMessage->Caption() != splashAtLogin) {
        splashAfterLogin = s->PanelMessage->Caption();
        // Visibility is noted at the same pump as the new text, because the splash is hidden
        // during the login and has to be back when the second text appears.
        splashShownAfterLogin = s->Visible();
        return;
      }
      Application->Post(*watch);
    };
    // The routine captures watch by value, since that pointer is a local of this callback, which
    // has returned by the time later pumps run. The function it points to belongs to the fixture,
    // and the strings it fills belong to the test body, which outlasts the run.
    Application->Post(*watch);
    drv.Type(d.editUserName, "demo");
    drv.Type(d.editPassword, DemoPassword);
    drv.Click(d.btnOK);
  });
  std::string caption, userPanel;
  CloseMainWindowWhenShown([&](TFormMain& main) {
    caption = main.Caption();
    userPanel = main.dxBarStaticUserName->Text();
    EXPECT_EQ(main.dxBarStaticDatabase->Text(), "Primary Database");
    EXPECT_TRUE(main.Timer1->Enabled());
    // Read through a second database while the program is still running, so this shows what
    // another copy would see in the folder, not a value held in the program's memory.
    EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "True");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  EXPECT_EQ(splashAtLogin, "now loading, please wait...");
  EXPECT_EQ(splashAfterLogin, "now loading the local database, please wait...");
  EXPECT_TRUE(splashShownAfterLogin);
  EXPECT_EQ(caption, "Keystead Database - Millbrook Community Church");
  EXPECT_EQ(userPanel, "User: Demonstration Administrator");

  TRegistryIniFile settings;
  // The empty default makes a missing key fail the comparison.
  EXPECT_EQ(settings.ReadString("Keystead", "DataPath", ""), DataFolder());
  EXPECT_EQ(settings.ReadString("Keystead", "ExePath", ""), Dir().path());
  EXPECT_EQ(settings.ReadString("Keystead", "Version", ""), "1.0.0.1");
  EXPECT_EQ(SettingsIniFile(), nullptr) << "the settings object is freed";

  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
  // Compared as text with the application's clock after the run, so the check relies on that clock
  // still showing the time of the logout.
  EXPECT_EQ(Value("select Last_Logout from DB_User where User_ID = 100"), DateTimeToStr(Application->Now()));
  EXPECT_FALSE(fs::exists(DataFolder() + "/1234.dat"));
  EXPECT_FALSE(fs::exists(DataFolder() + "/Person.tmpd"));
  // The leftover 1234.dat has the same extension as this real table, so the clean-up cannot go by
  // the extension alone.
  EXPECT_TRUE(fs::exists(DataFolder() + "/Person.dat"));
}

TEST_F(StartTest, ExitAtTheLoginEndsWithoutAMainWindowOrAChange) {
  const std::string before = Value("select Last_Login, Last_Logout from DB_User where User_ID = 100") +
                             Value("select count(*) from DB_User where Is_Logged_In = True");
  ui().ExpectModal<TFormLogin>([](TFormLogin& d, TUiDriver& drv) { drv.Click(d.btnCancel); });
  // Leaving at the login returns 0, just like a full session or a failed start in the other tests.
  // The exit code does not tell them apart, so the main form and the stored values are checked
  // too.
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Value("select Last_Login, Last_Logout from DB_User where User_ID = 100") +
                Value("select count(*) from DB_User where Is_Logged_In = True"),
            before);
}

// No login answer is queued, since the notice has to be the one dialog of this run. The flag is
// written and the folder closed before the start, because the program opens the data modules
// itself.
TEST_F(StartTest, MaintenanceModeShowsTheNoticeBeforeAnyLogin) {
  OpenDataModules();
  Exec("update Administration set InMaintenanceMode = True");
  CloseDataModules();
  ResetEngine();
  // OK ends the program.
  ui().ExpectModal<TFormMaintenanceModeLoginMsgDlg>([](TFormMaintenanceModeLoginMsgDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Height(), 170);
    drv.Click(d.btnOK);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "True");
}

TEST_F(StartTest, TheAdministratorReleasesMaintenanceModeOnTheNotice) {
  OpenDataModules();
  Exec("update Administration set InMaintenanceMode = True");
  // Marking the accounts as logged in gives the release something to reset, so that the count of 0
  // at the end means something. It also shows that the notice accepts the administrator although
  // that account is marked as logged in.
  Exec("update DB_User set Is_Logged_In = True");
  CloseDataModules();
  ResetEngine();
  ui().ExpectModal<TFormMaintenanceModeLoginMsgDlg>([](TFormMaintenanceModeLoginMsgDlg& d, TUiDriver& drv) {
    EXPECT_FALSE(d.editUserName->Enabled());
    // The label works as a switch. The first click opens the options (height 170 to 290) and
    // enables the fields, the second undoes both, and the third leaves them open for the typing
    // below.
    drv.Click(d.lblAdminOptions);
    EXPECT_EQ(d.Height(), 290);
    EXPECT_TRUE(d.editUserName->Enabled());
    EXPECT_TRUE(d.editPassword->Enabled());
    EXPECT_EQ(d.ActiveControl(), d.editUserName);
    drv.Click(d.lblAdminOptions);
    EXPECT_EQ(d.Height(), 170);
    EXPECT_FALSE(d.editUserName->Enabled());
    drv.Click(d.lblAdminOptions);
    // A wrong password, an account with read-only access, then the
    // administrator.
    drv.Expect(Box::Error("Invalid Admin User Name or Password."));
    drv.Type(d.editUserName, "demo");
    drv.Type(d.editPassword, "wrong");
    EXPECT_TRUE(d.btnLogIn->Enabled());
    drv.Click(d.btnLogIn);
    EXPECT_FALSE(d.btnRelease->Enabled());
    drv.Expect(Box::Error("You do not have Admin privileges."));
    drv.Retype(d.editUserName, "leader");
    drv.Retype(d.editPassword, LeaderPassword);
    drv.Click(d.btnLogIn);
    EXPECT_FALSE(d.btnRelease->Enabled());
    drv.Retype(d.editUserName, "demo");
    drv.Retype(d.editPassword, DemoPassword);
    drv.Click(d.btnLogIn);
    EXPECT_TRUE(d.btnRelease->Enabled());
    drv.Expect(Box::Question("Are you sure you want to reset all user accounts").Prefix()).Answer(mrYes);
    drv.Expect(Box::Information("Maintenance Mode has been released and all user accounts have been reset. You can "
                                 "now restart the database and log in."));
    drv.Click(d.btnRelease);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
  EXPECT_EQ(Value("select count(*) from DB_User where Is_Logged_In = True"), "0");
  EXPECT_EQ(CurrentUserID(), 0) << "the notice's login changes no session value";
}

TEST_F(StartTest, DecliningTheReleaseGoesOnToTheLoginWhichRefuses) {
  OpenDataModules();
  // The previous test shows this account refused on the notice with its starting access. The value
  // 2 is enough to enable the release button, so the question can be declined by someone other
  // than the demonstration account.
  Exec("update DB_User set Admin_Access = 2 where User_ID = 101");
  Exec("update Administration set InMaintenanceMode = True");
  CloseDataModules();
  ResetEngine();
  ui().ExpectModal<TFormMaintenanceModeLoginMsgDlg>([](TFormMaintenanceModeLoginMsgDlg& d, TUiDriver& drv) {
    drv.Click(d.lblAdminOptions);
    drv.Type(d.editUserName, "leader");
    drv.Type(d.editPassword, LeaderPassword);
    drv.Click(d.btnLogIn);
    drv.Expect(Box::Question("Are you sure you want to reset all user accounts").Prefix()).Answer(mrNo);
    // The login comes up while the click on the release button is still being handled, with the
    // notice not yet finished. Its answer is therefore queued here, inside the notice's own
    // callback and ahead of that click.
    drv.ExpectModal<TFormLogin>([](TFormLogin& login, TUiDriver& drv) {
      drv.Expect(Box::Warning("The Keystead Database is not available right now").Prefix());
      drv.Type(login.editUserName, "demo");
      drv.Type(login.editPassword, DemoPassword);
      drv.Click(login.btnOK);
      // The name and password are right, yet the refusal leaves the dialog open without a result.
      // It takes the Cancel below to end the program.
      EXPECT_EQ(login.ModalResult(), mrNone);
      drv.Click(login.btnCancel);
    });
    drv.Click(d.btnRelease);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "True");
}

// One message names the damaged file and what to do; the engine's own words
// go to the error log.
TEST_F(StartTest, ADamagedUserTableIsToldInOneMessageThatNamesItsFile) {
  // An index file shorter than its header says.
  fs::resize_file(DataFolder() + "/DB_User.idx", 100);
  Dir().MarkDamaged("DB_User");
  ui().Expect(Box::Error("The table file " + DataFolder() + "/DB_User.idx is damaged.\n\n"
                         "Restore a backup, or repair the database under Admin > Database Utilities."));
  // The repair is offered at once, and the program then ends.
  DatabaseUtilitiesState() = {};
  // Cancel declines the repair, and the program still ends with the message queued below.
  ui().ExpectModal<TFormDatabaseUtilitiesDlg>([](TFormDatabaseUtilitiesDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Caption(), "Database Utilities: Repair");
    drv.Click(d.cxButtonCancel);
  });
  ui().Expect(Box::Information("The application will now exit. Please login again."));
  EXPECT_EQ(RunKeysteadProgram(), 0);
  // The exit code would be 0 even if a dialog had been skipped, so this confirms that the error,
  // the repair dialog and the exit message each appeared.
  ui().VerifyAllUsed();
  EXPECT_EQ(Application->MainForm(), nullptr);
  // The query reads Error_Log alone, so the damaged account table does not get in its way. The
  // trailing % lets the rest of the engine's text vary, and the count of 1 means that the error
  // was logged once, not again by a later handler.
  EXPECT_EQ(Value("select count(*) from Error_Log where Error_Description like "
                  "'FormMain.FormCreate: KSDB Engine Error # 8965%'"),
            "1");
}

// The option table is needed before the login, so no login answer is queued. Compare the next
// test, where the missing table is first needed after the login. The message is matched by its
// beginning, as more text may follow the error number.
TEST_F(StartTest, AMissingOptionTableGivesOnlyTheFinalMessage) {
  fs::remove(DataFolder() + "/Option.dat");
  ui().Expect(Box::Error(std::string(kFinalError) + "\n\nKSDB Engine Error # 11010").Prefix());
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_EQ(Application->MainForm(), nullptr);
}

// A start that fails after the login leaves the account logged out: the
// next start does not take it for one still running.
TEST_F(StartTest, AStartThatFailsAfterTheLoginLeavesTheAccountLoggedOut) {
  fs::remove(DataFolder() + "/Club_Session.dat");
  ExpectLogin();
  ui().Expect(Box::Error(std::string(kFinalError) + "\n\nKSDB Engine Error # 11010").Prefix());
  EXPECT_EQ(RunKeysteadProgram(), 0);
  // An account that never logged in would read False below as well. This check proves that the
  // login was answered, so the False comes from the failed start logging the account out again.
  ui().VerifyAllUsed();
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
}

}  // namespace
}  // namespace kstest::foundation
