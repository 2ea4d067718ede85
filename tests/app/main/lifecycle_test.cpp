// The program's life after the login, headless through the program entry:
// the version check with the content updates, the first start, the status
// texts, the kiosk account, the close query and Switch Users.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/data_not_found_dialog.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/session_state.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "app/keystead/program.h"
#include "app/main/content_updates.h"
#include "app/main/formmain.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/programme/kiosk.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/ui/containers.h"
#include "tests/app/main/start_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

std::string OlderProgramWarning(const std::string& Stored) {
  return "WARNING! You have launched a 1.0.0.1 version of the Keystead Database executable file (keystead) which is "
         "less than the " +
         Stored +
         " version previously used.\n\nNote: Running an old version of the executable file may cause errors and is "
         "not recommended. If you are getting this message after applying an update, it is an indication that the "
         "update wizard did not successfully overwrite the old keystead file with the new one. This may happen if "
         "your keystead file is not located in a folder named \"Keystead\" as it should be. Another possibility is "
         "that your desktop shortcut is pointing to an old version of the file in a different location. Please "
         "contact technical support if you need assistance resolving this issue. \n\nAre you sure you want to use "
         "this version?";
}

// A test prepares the database, then queues the dialogs and the main window callback, and last
// calls RunKeysteadProgram, which returns when the program has ended. Whatever holds just while
// the window is up must therefore be checked inside the callback, and the lasting results are read
// from the tables afterwards.
class LifecycleTest : public StartTest {
 protected:
  void TearDown() override {
    // The registered runner holds a pointer to this fixture and would outlive it. Clearing it also
    // gives the next test a start without a runner, which one of the tests below relies on.
    RegisterContentUpdateRunner(nullptr);
    StartTest::TearDown();
  }
  // A stand-in runner that records the maintenance flag it finds and
  // keeps a table open, to show that the database was opened again.
  void RegisterRecordingRunner(std::function<void()> Extra = {}) {
    // Extra is copied into the runner, because the runner is called later, from within the
    // program's start, when this function has long returned.
    RegisterContentUpdateRunner([this, Extra] {
      ++runs_;
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName(RavirDatabaseName);
      // The flag is read from the table and not from the main window, so it shows what is stored
      // while the updates run.
      q.SetSQL("select InMaintenanceMode from Administration");
      q.Open();
      flagDuringRun_ = q.Fields().Fields(0)->AsBoolean();
      q.Close();
      // The table is a member so that it stays open after the runner returns; a local one would be
      // closed here and prove nothing about the program closing the database.
      openedByRunner_ = std::make_unique<ksdb::TKSDBTable>(nullptr);
      openedByRunner_->SetDatabaseName(RavirDatabaseName);
      openedByRunner_->SetTableName("Gen_Club_Year");
      openedByRunner_->Open();
      // Extra comes last, so a runner that throws from it has already counted its run and recorded
      // the flag.
      if (Extra) Extra();
    });
  }
  // Runs Sql with :vMoment the UI clock's now less DaysAgo days.
  void ExecDaysAgo(const std::string& Sql, double DaysAgo) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL(Sql);
    // Date-times count in days, so 31 means exactly 31 days before the UI clock's now. Taking the
    // real clock instead could shift the day counts the reminders show.
    q.ParamByName("vMoment")->SetAsDateTime(Application->Now() - DaysAgo);
    q.ExecSQL();
  }
  // The engine's temporary files left in the DATA folder.
  std::vector<std::string> EngineTempFiles() {
    // A name counts as temporary when the part before its first dot is all digits, such as
    // 123.dat, or when its extension is .tmp or .TMP plus one more character, such as .tmp1. A
    // plain .tmp is not listed, and a name that starts with a dot has an empty stem, which is not
    // taken as numeric.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(DataFolder())) {
      const std::string name = e.path().filename().string();
      const std::string ext = e.path().extension().string();
      const std::string stem = name.substr(0, name.find('.'));
      const bool numeric = !stem.empty() && stem.find_first_not_of("0123456789") == std::string::npos;
      if (numeric || (ext.size() == 5 && (ext.compare(0, 4, ".tmp") == 0 || ext.compare(0, 4, ".TMP") == 0)))
        left.push_back(name);
    }
    return left;
  }
  // For starts that end before the main window is shown. It runs the program itself, so the
  // expected login and boxes must be queued before the call.
  void ExpectStartToEnd() {
    EXPECT_EQ(RunKeysteadProgram(), 0);
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_FALSE(mainShown_);
  }

  int runs_ = 0;
  bool flagDuringRun_ = false;
  std::unique_ptr<ksdb::TKSDBTable> openedByRunner_;
};

TEST_F(LifecycleTest, AnOlderProgramIsWarnedOffAndNoEndsTheStart) {
  Prepare({"update Administration set Version = '1.0.0.2'"});
  RegisterRecordingRunner();
  ExpectLogin();
  ui().Expect(Box::Question(OlderProgramWarning("1.0.0.2"))).Answer(mrNo);
  ExpectStartToEnd();
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(Value("select Version from Administration"), "1.0.0.2");
}

TEST_F(LifecycleTest, AnOlderProgramGoesOnAfterYesAndLeavesTheVersion) {
  Prepare({"update Administration set Version = '1.0.0.2'"});
  RegisterRecordingRunner();
  ExpectLogin();
  ui().Expect(Box::Question(OlderProgramWarning("1.0.0.2"))).Answer(mrYes);
  CloseMainWindowWhenShown([](TFormMain&) {});
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(Value("select Version from Administration"), "1.0.0.2");
}

// 0.9.10.1 has the digits 09101, which the digit rule would rank above
// 1001.
TEST_F(LifecycleTest, AnOlderDatabaseTakesTheProgramsVersionAndRunsTheUpdatesInMaintenanceMode) {
  Prepare({"update Administration set Version = '0.9.10.1'"});
  RegisterRecordingRunner();
  ExpectLogin();
  bool tableClosed = false;
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // Taken while the window is up, so the closing at the program's end cannot be mistaken for the
    // reopening after the updates.
    tableClosed = !openedByRunner_->Active();
    // By the time the window shows, maintenance mode must be over in the window's own fields as
    // well as in the table, with no user left as the one who invoked it.
    EXPECT_FALSE(main.FInMaintenanceMode);
    EXPECT_EQ(main.FMaintenanceModeInvokedBy, 0);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  EXPECT_EQ(runs_, 1);
  EXPECT_TRUE(flagDuringRun_);
  EXPECT_TRUE(tableClosed) << "the database was closed and opened again";
  EXPECT_EQ(Value("select Version from Administration"), "1.0.0.1");
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
}

// Equal versions: the runner's calls with one Update_History row of that
// outcome.
class EqualVersionsTest : public LifecycleTest, public ::testing::WithParamInterface<bool> {};

// The parameter is true for a failed update. Nothing changes the version in this test, so the
// history row alone decides: False brings one run, True brings none.
TEST_P(EqualVersionsTest, TheUpdatesRunAgainOnlyAfterAFailedOne) {
  const bool failed = GetParam();
  // The old history goes first, so that the inserted row is the one the decision rests on.
  Prepare({"delete from Update_History", std::string("insert into Update_History (Update_ID, Update_Success) values "
                                                     "(340, ") + (failed ? "False" : "True") + ")"});
  RegisterRecordingRunner();
  ExpectLogin();
  CloseMainWindowWhenShown([](TFormMain&) {});
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  EXPECT_EQ(runs_, failed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(FailedOrNot, EqualVersionsTest, ::testing::Bool());

TEST_F(LifecycleTest, AFailingRunnerEndsTheProgramOutOfMaintenanceMode) {
  // The log is emptied so that the entry read at the end is the one this run wrote.
  Prepare({"update Administration set Version = '0.9.10.1'", "delete from Error_Log"});
  // The exception leaves the runner in the middle of maintenance mode, after the flag was set and
  // the table opened.
  RegisterRecordingRunner([] { throw Exception("boom"); });
  ExpectLogin();
  ui().Expect(Box::Error("The following error was encountered, the application must terminate.\n\nboom"));
  ExpectStartToEnd();
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(Value("select Error_Description from Error_Log"), "FormUpdates.RunUpdates Error: boom");
  // The flag is stored in the database, so without the reset on the failure path it would outlast
  // the program that set it.
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
}

TEST_F(LifecycleTest, WithoutARunnerAnOlderDatabaseIsStampedAndTheWindowShows) {
  Prepare({"update Administration set Version = '0.9.10.1'"});
  ExpectLogin();
  CloseMainWindowWhenShown([](TFormMain&) {});
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  EXPECT_EQ(Value("select Version from Administration"), "1.0.0.1");
}

TEST_F(LifecycleTest, AnEmptyStoredVersionEndsTheStart) {
  Prepare({"update Administration set Version = ''"});
  ExpectLogin();
  // The message of the failed version check follows the general error text after an empty line,
  // with the unreadable value in quotes.
  ui().Expect(Box::Error(std::string(kFinalError) + "\n\n'' is not a valid version number"));
  ExpectStartToEnd();
}

// A folder that lost its Administration table after the login: the
// data-not-found dialog comes first.
TEST_F(LifecycleTest, AFailureWithTheAdministrationFileGoneAsksForTheFolderFirst) {
  Prepare({"update Administration set Version = ''"});
  ui().ExpectModal<TFormLogin>([&](TFormLogin& d, TUiDriver& drv) {
    drv.Type(d.editUserName, "demo");
    drv.Type(d.editPassword, DemoPassword);
    drv.Click(d.btnOK);
    // The file goes after the click on OK but still inside the login's driver, so the login itself
    // works on a complete folder and the failure that follows finds the table gone.
    fs::remove(DataFolder() + "/Administration.dat");
  });
  ui().ExpectModal<TDialogDataNotFound>([this](TDialogDataNotFound& d, TUiDriver& drv) {
    EXPECT_EQ(d.lblPath->Caption(), DataFolder());
    // The choice is taken by its zero-based position, so this is the third one; a new order of the
    // choices would make the test pick another.
    drv.Select(d.rgChoice, d.rgChoice->Items.Get(2));
    drv.Click(d.btnOK);
  });
  // The dialog does not replace the report of the failure: the version error still follows and the
  // start still ends.
  ui().Expect(Box::Error(std::string(kFinalError) + "\n\n'' is not a valid version number"));
  ExpectStartToEnd();
}

// The row is filled with values that the first start has to clear, so that an untouched column
// would show up as a failure. The options are set to values other than plain defaults for the same
// reason.
TEST_F(LifecycleTest, TheFirstStartResetsTheAdministrationRowAndStartsTheTimer) {
  Prepare({"update Administration set FirstTimeLogin = True, Backup_Path = '/b', Checkout_Path = '/c', "
           "Last_Checkout = Current_Timestamp, Last_Checkin = Current_Timestamp",
           "delete from \"Order\"", "insert into \"Order\" (Order_ID, Order_Status) values (1, 'Open')",
           "update Option set OrderReminder_OnStartup = True, LeaderServicePinAttendanceReq = 3, Award_Received = "
           "'Yes'"});
  ExpectLogin();
  ui().Expect(Box::Information("Reminder: You have a supply order that has not been submitted.\n\nTip: You can turn "
                               "this reminder on/off under Admin > Options > System Reminders."));
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_TRUE(main.Timer1->Enabled());
    EXPECT_EQ(LastRegistrationDate(), CurrentClubDate());
    EXPECT_GT(CurrentClubDate(), 0);
    EXPECT_EQ(main.LeaderServicePinAttendanceReq, 3);
    // This follows from Award_Received = 'Yes' in the prepared options.
    EXPECT_TRUE(main.CubbiesDefaultReceived);
    EXPECT_EQ(main.SecondaryDBCheckout_Key, 0);
    EXPECT_FALSE(MainFormIsLoading);
    EXPECT_EQ(Value("select FirstTimeLogin from Administration"), "False");
    EXPECT_EQ(Value("select Backup_Path from Administration"), "");
    EXPECT_EQ(Value("select Checkout_Path from Administration"), "");
    // The three stamps are compared as text with the UI clock, so the program has to take them
    // from that same clock.
    const std::string now = DateTimeToStr(Application->Now());
    EXPECT_EQ(Value("select Last_Backup from Administration"), now);
    EXPECT_EQ(Value("select Last_Optimize from Administration"), now);
    EXPECT_EQ(Value("select Last_CheckForUpdates from Administration"), now);
    // Counting with is null tells a real null from an empty value, which reading the column as
    // text might not do.
    EXPECT_EQ(Value("select count(*) from Administration where Last_Checkout is null and Last_Checkin is null"), "1");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
}

TEST_F(LifecycleTest, TheStatusTextsFollowTheUsersAndTheCheckOuts) {
  // With all users logged out beforehand, the login leaves user 100 as the single one logged in,
  // and the user text then has no count. The ampersand in the name is there for the doubling
  // checked below.
  Prepare({"update DB_User set Is_Logged_In = False", "update DB_User set User_Full_Name = 'Demo & Co' where User_ID = 100"});
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    const auto panel = [&](int i) { return main.StatusBar1->Panels(i)->Text(); };
    EXPECT_EQ(main.Caption(), "Keystead Database - Millbrook Community Church");
    // A single ampersand in a caption marks an access key and would not be shown, so the program
    // doubles it.
    EXPECT_EQ(panel(TFormMain::UserPanel), "User: Demo && Co");
    EXPECT_EQ(panel(TFormMain::DatePanel), "Today is: " + DateToStr(Application->Now()));
    EXPECT_EQ(panel(TFormMain::DatabasePanel), "Primary Database");
    // Users 100 and 101 are now both logged in, which turns the text into 1 of 2.
    Exec("update DB_User set Is_Logged_In = True where User_ID = 101");
    Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key) values "
         "('Laptop', 'Sparks, T&T', True, True, 10001)");
    // The rows were changed behind the window's back, so the texts have to be built again before
    // they are read.
    main.SetFormCaption();
    EXPECT_EQ(panel(TFormMain::UserPanel), "User: Demo && Co  (1 of 2 logged in)");
    EXPECT_EQ(panel(TFormMain::DatabasePanel), "Primary DB - Checked out: Sparks, T&&T");
    SetIsPrimaryDatabase(false);
    // On a secondary database with no person checked out there is nothing to edit, hence the text
    // about locked records.
    Exec("update Person set IsCheckedOut = False");
    main.SetFormCaption();
    EXPECT_EQ(panel(TFormMain::DatabasePanel), "Secondary DB - All records are locked");
    // The primary state and the empty check-out list are put back before the callback ends, so
    // that the close which follows runs under the usual conditions.
    SetIsPrimaryDatabase(true);
    Exec("delete from Club_Checkout");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
}

TEST_F(LifecycleTest, AKioskAccountIsRefusedAndLoggedOutWithoutTheKioskWindow) {
  ui().ExpectModal<TFormLogin>([](TFormLogin& d, TUiDriver& drv) {
    // Done inside the login's driver, so the kiosk class is already missing when the account is
    // accepted.
    TFormManager::UnregisterFormClass("TFormKiosk");
    drv.Type(d.editUserName, "kiosk");
    drv.Type(d.editPassword, KioskPassword);
    drv.Click(d.btnOK);
  });
  ui().Expect(Box::Information("The check-in kiosk is not available in this version."));
  ExpectStartToEnd();
  // The account did get past the login, so refusing it has to log it out again and stamp the time;
  // otherwise user 102 would stay marked as logged in.
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 102"), "False");
  EXPECT_EQ(Value("select Last_Logout from DB_User where User_ID = 102"), DateTimeToStr(Application->Now()));
}

TEST_F(LifecycleTest, AKioskAccountGetsTheKioskInTheMaximizedMainWindow) {
  ExpectLogin("kiosk", KioskPassword);
  bool kioskShown = false;
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // The flag stays false both when no kiosk is among the controls and when it is hidden, so one
    // check after the run covers both.
    for (int i = 0; i < main.ControlCount(); ++i)
      if (auto* kiosk = dynamic_cast<TFormKiosk*>(main.Controls(i))) kioskShown = kiosk->Visible();
    EXPECT_EQ(main.WindowState(), TWindowState::wsMaximized);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(kioskShown);
}

// The kiosk embedded in the main window, found among its controls.
TFormKiosk* EmbeddedKiosk(TFormMain& main) {
  for (int i = 0; i < main.ControlCount(); ++i)
    if (auto* kiosk = dynamic_cast<TFormKiosk*>(main.Controls(i))) return kiosk;
  return nullptr;
}

TEST_F(LifecycleTest, TheKiosksExitOfTheApplicationLogsTheAccountOutAndEndsTheProgram) {
  ExpectLogin("kiosk", KioskPassword);
  WhenShown([&](TFormMain& main) {
    TFormKiosk* kiosk = EmbeddedKiosk(main);
    // A failed ASSERT leaves just this callback, not the whole test; the run and the checks after
    // it still go on.
    ASSERT_NE(kiosk, nullptr);
    ASSERT_TRUE(ui().Menu(kiosk->PopupMenuKiosk, "Exit the Application"));
    EXPECT_EQ(kiosk->lblCredentials->Caption(),
              "To exit the application you must provide the name and password of an Admin or Kiosk user.");
    // An administrator's name is accepted although the kiosk account is the one logged in.
    ui().Type(kiosk->editUserName, "demo");
    ui().Type(kiosk->editPassword, DemoPassword);
    // This click alone has to end the program: the callback neither closes the window nor queues
    // an exit question.
    ui().Click(kiosk->btnContinue);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  // The logout must hit the kiosk account, user 102, and not the administrator who gave the
  // credentials.
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 102"), "False");
}

TEST_F(LifecycleTest, TheKiosksExitOfKioskModeClosesItAndShowsTheLogin) {
  ExpectLogin("kiosk", KioskPassword);
  bool loginAgain = false;
  WhenShown([&](TFormMain& main) {
    TFormKiosk* kiosk = EmbeddedKiosk(main);
    ASSERT_NE(kiosk, nullptr);
    ASSERT_TRUE(ui().Menu(kiosk->PopupMenuKiosk, "Exit Kiosk Mode and Switch Users"));
    ui().Type(kiosk->editUserName, "kiosk");
    ui().Type(kiosk->editPassword, KioskPassword);
    // The login has to be queued before the click on Continue, because it opens within that click.
    ui().ExpectModal<TFormLogin>([&](TFormLogin& d, TUiDriver& drv) {
      loginAgain = true;
      EXPECT_FALSE(main.FNeedToInvokeKioskMode);
      // The kiosk must be out of the window before the login appears, and the wish for kiosk mode
      // cleared, or the next user could be taken into the kiosk again.
      EXPECT_EQ(EmbeddedKiosk(main), nullptr);
      drv.Type(d.editUserName, "demo");
      drv.Type(d.editPassword, DemoPassword);
      drv.Click(d.btnOK);
    });
    ui().Click(kiosk->btnContinue);
    // The user is now demo, so the window closes in the ordinary way, with the question. Prefix
    // lets reminders follow the first words. A question without an Answer lets the close go on.
    ui().Expect(Box::Question("Exit the Database?").Prefix());
    main.Close();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(loginAgain);
}

TEST_F(LifecycleTest, TheToolsItemOpensTheKioskWhoseTimerWaitsForTheFirstMarksAndTheManagerClosesIt) {
  ExpectLogin();
  bool checked = false;
  CloseMainWindowWhenShown([&](TFormMain& main) {
    ASSERT_TRUE(ui().MainMenu(&main, "Tools|Activate Kiosk Mode"));
    auto* kiosk = dynamic_cast<TFormKiosk*>(main.KioskForm());
    ASSERT_NE(kiosk, nullptr);
    EXPECT_TRUE(kiosk->Visible());
    EXPECT_FALSE(kiosk->Timer1->Enabled());
    // The close goes through the manager, and the message loop runs once before the check so that
    // work posted by the close is finished.
    FormManager()->CloseKioskForm();
    Application->ProcessMessages();
    EXPECT_EQ(main.KioskForm(), nullptr);
    // Set as the last step, so a failed ASSERT further up also makes the final check fail.
    checked = true;
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(checked);
}

TEST_F(LifecycleTest, TheCloseQuestionCarriesTheReminders) {
  const std::string exit = "Exit the Database?";
  const std::string order =
      "\n\n- Reminder: You have a supply order that has not been submitted. \n\n  Tip: You can turn this reminder "
      "on/off under Admin > Options > System Reminders.";
  // The space after the full stop is part of the program's text and must stay.
  const auto plain = [](int d) { return "\n\n- Reminder: It has been " + std::to_string(d) + " days since the last Backup. "; };
  const std::string urgent31 =
      "\n\n- URGENT REMINDER! It has been 31 days since the last Backup. To protect your data, run the Backup utility "
      "under Admin > Database Utilities.";
  const std::string none =
      "\n\n- URGENT REMINDER! No Backup has been recorded. To protect your data, run the Backup utility under Admin > "
      "Database Utilities.";
  struct Case {
    double backupDaysAgo;  // < 0: no backup recorded
    double optimizeDaysAgo;
    bool backupReminder, orderReminder;
    std::string question;
  };
  // The rows sit on the edges. A backup 7 days old adds nothing; 29 and 30 days give the plain
  // reminder, 31 the urgent one, and a missing backup its own text. In the row with 40 and 31 the
  // backup option is off, so the old backup is silent while the optimization, 31 days old, is
  // still mentioned. The last row leaves the order reminder alone.
  const std::vector<Case> cases = {
      {29, 1, true, false, exit + plain(29)},
      {30, 1, true, false, exit + plain(30)},
      {31, 1, true, false, exit + urgent31},
      {7, 1, true, false, exit},
      {-1, 1, true, false, exit + none},
      {40, 31, false, false, exit + "\n\n- Reminder: It has been 31 days since the last Optimization. "},
      {7, 1, true, true, exit + order},
  };
  Prepare({"delete from \"Order\"", "insert into \"Order\" (Order_ID, Order_Status) values (1, 'Open')"});
  ExpectLogin();
  WhenShown([&](TFormMain& main) {
    for (const Case& c : cases) {
      // Both options are written for each case, so that none inherits a setting from the one
      // before.
      Exec(std::string("update Option set BackupReminder_OnShutdown = ") + (c.backupReminder ? "True" : "False") +
           ", OrderReminder_OnShutdown = " + (c.orderReminder ? "True" : "False"));
      if (c.backupDaysAgo < 0) Exec("update Administration set Last_Backup = null");
      else ExecDaysAgo("update Administration set Last_Backup = :vMoment", c.backupDaysAgo);
      ExecDaysAgo("update Administration set Last_Optimize = :vMoment", c.optimizeDaysAgo);
      ui().Expect(Box::Question(c.question)).Answer(mrNo);
      // The answer No keeps the window open, which is what lets all cases share one run of the
      // program.
      main.Close();
      EXPECT_TRUE(main.Visible()) << c.question;
    }
    // The settings of the last case still hold, so this question carries the order reminder, and
    // just its start is compared.
    ui().Expect(Box::Question(exit).Prefix());
    main.Close();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
}

TEST_F(LifecycleTest, NoKeepsEverythingAndYesStoresThePlacementAndLogsOut) {
  // With the backup reminder off, the exit question can be compared in full. User 5 is a second
  // logged-in account that the final close has to log out too, and the size 640 by 480 gives the
  // placement checks a known start.
  Prepare({"update Option set BackupReminder_OnShutdown = False",
           "insert into DB_User (User_ID, Login_ID, Active_Ind, Deleted, Is_Logged_In) values (5, 'sys', 'Yes', 'No', "
           "True)",
           "update DB_User set FormMain_Width = 640, FormMain_Height = 480 where User_ID = 100"});
  ExpectLogin();
  WhenShown([&](TFormMain& main) {
    // Login state, logout time and position are taken together, so one comparison shows that a
    // refused close wrote none of them.
    const std::string before = Value("select Is_Logged_In, Last_Logout, FormMain_Top from DB_User where User_ID = 100");
    ui().Expect(Box::Question("Exit the Database?")).Answer(mrNo);
    main.Close();
    // The timer must still run after No, since the program goes on.
    EXPECT_TRUE(main.Timer1->Enabled());
    EXPECT_EQ(Value("select Is_Logged_In, Last_Logout, FormMain_Top from DB_User where User_ID = 100"), before);
    EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 5"), "True");

    // Maximized: the size stays as stored.
    main.SetBounds(30, 40, 700, 500);
    main.SetWindowState(TWindowState::wsMaximized);
    // Called directly, without a close. The window was set to a width of 700 before it was
    // maximized, so a stored 640 proves that the save left the size alone.
    main.SaveMainFormSizeAndPosition();
    EXPECT_EQ(Value("select FormMain_Width from DB_User where User_ID = 100"), "640");
    main.SetWindowState(TWindowState::wsNormal);

    // Left is -5 and top is -20. Both are stored as 0, so the next start cannot place the window
    // outside the screen, while the size of 700 by 500 is stored as it is.
    main.SetBounds(-5, -20, 700, 500);
    Exec("update Administration set FirstTimeLogin = True, InMaintenanceMode = True");
    // Maintenance mode is marked as invoked by user 100, the one now closing. That brings the
    // notice after the question, and the close then switches the mode off in the table.
    main.FMaintenanceModeInvokedBy = 100;
    ui().Expect(Box::Question("Exit the Database?"));
    ui().Expect(Box::Information("IMPORTANT: The database is currently in Maintenance Mode").Prefix());
    main.Close();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  EXPECT_EQ(Value("select FormMain_Top from DB_User where User_ID = 100"), "0");
  EXPECT_EQ(Value("select FormMain_Left from DB_User where User_ID = 100"), "0");
  EXPECT_EQ(Value("select FormMain_Width from DB_User where User_ID = 100"), "700");
  EXPECT_EQ(Value("select FormMain_Height from DB_User where User_ID = 100"), "500");
  EXPECT_EQ(Value("select FirstTimeLogin from Administration"), "False");
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 5"), "False");
  // Read after the program has ended, when the engine should have removed its own working files.
  EXPECT_EQ(EngineTempFiles(), std::vector<std::string>{});
}

TEST_F(LifecycleTest, APendingUserEditIsCancelledAndTheLogOutIsWritten) {
  ExpectLogin();
  std::string fullName;
  WhenShown([&](TFormMain& main) {
    // Taken before the edit, as the value that must survive the close.
    fullName = Value("select User_Full_Name from DB_User where User_ID = 100");
    ksdb::TKSDBTable& users = *DM1()->tblDB_User;
    ASSERT_TRUE(users.Locate("User_ID", Variant(100), {}));
    // The program's own user table is left in the middle of an edit. The close has to write the
    // logout to the same row, and posting the edit instead of cancelling it would store the name
    // Changed.
    users.Edit();
    users.FieldByName("User_Full_Name")->SetAsString("Changed");
    ui().Expect(Box::Question("Exit the Database?").Prefix());
    main.Close();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
  // Guards the next comparison: two empty texts would be equal without showing anything.
  EXPECT_FALSE(fullName.empty());
  EXPECT_EQ(Value("select User_Full_Name from DB_User where User_ID = 100"), fullName);
  EXPECT_NE(DM1()->tblDB_User->State(), dsEdit);
}

TEST_F(LifecycleTest, AfterARestoreTheCloseAsksNothingAndLogsEveryoneOff) {
  // User 100 is left out because the login marks that one itself, so everyone is logged in when
  // the close begins.
  Prepare({"update DB_User set Is_Logged_In = True where User_ID <> 100"});
  ExpectLogin();
  WhenShown([&](TFormMain& main) {
    // No question is queued for the close that follows, since after a restore the program must not
    // ask.
    main.SetDatabaseWasJustRestored(true);
    main.Close();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_EQ(Value("select count(*) from DB_User where Is_Logged_In = True"), "0");
}

TEST_F(LifecycleTest, ALockedAdministrationRowIsLoggedAndTheProgramStillCloses) {
  Prepare({"delete from Error_Log", "update Option set BackupReminder_OnShutdown = False"});
  ExpectLogin();
  // Declared outside the callback, so the lock lasts through the whole close and is released after
  // the program has ended.
  std::unique_ptr<TOtherCopy> other;
  WhenShown([&](TFormMain& main) {
    // Gives the close something to write: it resets FirstTimeLogin in the Administration row. This
    // has to happen before the other copy locks that row.
    Exec("update Administration set FirstTimeLogin = True");
    other = std::make_unique<TOtherCopy>(DataFolder());
    other->Table.Edit();
    ui().Expect(Box::Question("Exit the Database?"));
    // No gives up waiting for the lock, so the write fails and the failure goes to the error log.
    ui().Expect(Box::Question("The record you are trying to edit is currently locked.").Prefix()).Answer(mrNo);
    main.Close();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(Application->Terminated());
  // The other copy is let go before the tables are read again.
  other.reset();
  const std::string log = Value("select Error_Description from Error_Log");
  // The entry has to begin with the method's name, and the next check asks for more text after it,
  // so that the cause is logged as well.
  EXPECT_EQ(log.rfind("FormMain.FormCloseQuery: ", 0), 0u) << log;
  EXPECT_GT(log.size(), std::string("FormMain.FormCloseQuery: ").size());
  // The failed write must not stop the rest of the close: the logout is still stored.
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
}

TEST_F(LifecycleTest, SwitchUsersLogsTheNextUserIn) {
  ExpectLogin();
  bool stillRunning = false;
  WhenShown([&](TFormMain& main) {
    ui().ExpectModal<TFormLogin>([&](TFormLogin& d, TUiDriver& drv) {
      // The first user is logged out before the next login opens, not after it succeeds.
      EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
      EXPECT_FALSE(main.Visible());
      // A timer tick is made by hand while the window is hidden. The timer must not take the
      // hidden window for the end of the program. The result is kept and checked after the run.
      main.Timer1Timer(nullptr);
      stillRunning = !main.ProgramEnded();
      drv.Type(d.editUserName, "leader");
      drv.Type(d.editPassword, LeaderPassword);
      drv.Click(d.btnOK);
    });
    main.ActionSwitchUsers->Execute();
    // Execute returns after the login has been completed, so the window is visible again and
    // everything below belongs to user 101.
    EXPECT_TRUE(main.Visible());
    EXPECT_EQ(CurrentUserID(), 101);
    EXPECT_EQ(main.StatusBar1->Panels(TFormMain::UserPanel)->Text(), "User: Sample Club Leader");
    EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 101"), "True");
    // Exit at the next switch's login ends the program.
    ui().ExpectModal<TFormLogin>([](TFormLogin& d, TUiDriver& drv) { drv.Click(d.btnCancel); });
    main.ActionSwitchUsers->Execute();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(stillRunning) << "a tick during the switch";
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(FormManager(), nullptr);
  EXPECT_EQ(Value("select count(*) from DB_User where Is_Logged_In = True"), "0");
}

class RecoveryTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    // This state is shared by the whole process, so it is reset to keep one test's run out of the
    // next.
    DatabaseUtilitiesState() = {};
  }
  // The dialog's run: its mode, and a restore when Restored.
  void ExpectUtilities(bool Restored) {
    ui().ExpectModal<TFormDatabaseUtilitiesDlg>([this, Restored](TFormDatabaseUtilitiesDlg& d, TUiDriver& drv) {
      // The mode is told from the caption. An unknown caption is kept as it is, so a failing
      // comparison shows what was really opened.
      mode_ = d.Caption() == "Database Utilities: Restore" ? "restore"
              : d.Caption() == "Database Utilities: Repair" ? "repair"
                                                            : d.Caption();
      // Sets the mark of a finished restore without doing one. The dialog is then cancelled in
      // both cases, so the mark, and not the dialog's result, tells the program that a restore
      // took place.
      if (Restored) MainWindowServices()->SetDatabaseWasJustRestored(true);
      drv.Click(d.cxButtonCancel);
    });
  }
  std::string mode_;
};

TEST_F(RecoveryTest, ARestoreClosesTheRunningProgramAndLogsEveryoneOff) {
  Prepare({"update DB_User set Is_Logged_In = True where User_ID <> 100"});
  ExpectLogin();
  WhenShown([&](TFormMain& main) {
    ExpectUtilities(true);
    // Nothing is queued after the dialog: the restore closes the program without a question, and
    // all users are logged off although the callback never calls Close.
    main.RestoreFromBackup();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_EQ(mode_, "restore");
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(FormManager(), nullptr);
  EXPECT_EQ(Value("select count(*) from DB_User where Is_Logged_In = True"), "0");
}

TEST_F(RecoveryTest, ARepairEndsTheProgramWithItsExitText) {
  Prepare({"update DB_User set Is_Logged_In = True where User_ID <> 100"});
  ExpectLogin();
  WhenShown([&](TFormMain& main) {
    ExpectUtilities(false);
    // Unlike a restore, a repair announces the exit. No restore mark is set here, yet all the
    // users must be logged off in the same way.
    ui().Expect(Box::Information("The application will now exit. Please login again."));
    main.RunRepair();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_EQ(mode_, "repair");
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(Value("select count(*) from DB_User where Is_Logged_In = True"), "0");
}

TEST_F(LifecycleTest, WithoutTheUtilitiesARestoreOnlySaysSo) {
  ExpectLogin();
  WhenShown([&](TFormMain& main) {
    // Without the registered class the dialog cannot be opened. The program says so and stays up,
    // so the test has to close it in the ordinary way.
    TFormManager::UnregisterDialogClass(DatabaseUtilitiesDialogClass);
    ui().Expect(Box::Information(UtilitiesNotAvailableMessage));
    main.RestoreFromBackup();
    EXPECT_TRUE(main.Visible());
    ui().Expect(Box::Question("Exit the Database?").Prefix());
    main.Close();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
}

TEST_F(LifecycleTest, ThePlaceholderMenusAndTheirUpdateRules) {
  ExpectLogin("leader", LeaderPassword);
  WhenShown([&](TFormMain& main) {
    // The update rules are run by hand, since the states read below are those of their last pass.
    Application->UpdateActions();
    EXPECT_FALSE(main.ActionCloseAll->Enabled()) << "no window is open";
    EXPECT_FALSE(main.ActionInvokeMaintenanceMode->Visible()) << "not an administrator";
    EXPECT_FALSE(main.ActionShowUsersLoggedIn->Visible());
    // Invoking through the action anyway does nothing for a user.
    main.ActionInvokeMaintenanceMode->Execute();
    EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
    // An open window switches Close all on at the next pass of the rules.
    FormManager()->OpenForm("TFormUser", 101);
    Application->UpdateActions();
    EXPECT_TRUE(main.ActionCloseAll->Enabled());
    main.ActionCloseAll->Execute();
    // The message loop finishes the closing before the manager's list of windows is read.
    Application->ProcessMessages();
    EXPECT_TRUE(FormManager()->Windows().empty());
    // The old installers go with their lines in the hidden memo.
    std::ofstream(DataFolder() + "/updateKSdb2.exe") << "x";
    main.DeleteOldUpdateFiles(true);
    // One file was there, so the memo holds one line, and the memo stays hidden even with text in
    // it.
    EXPECT_EQ(main.cxMemo1->Lines().Text(), "... updateKSdb2.exe was deleted from the Data folder\n");
    EXPECT_FALSE(main.cxMemo1->Visible());
    // A window as wide as the work area keeps the stored size.
    const std::string width = Value("select FormMain_Width from DB_User where User_ID = 101");
    // The window below is 700 wide, the same as the work area, so it fills the area and its width
    // is not stored.
    ui().SetWorkArea(700, 600);
    main.SetBounds(10, 10, 700, 500);
    main.SaveMainFormSizeAndPosition();
    EXPECT_EQ(Value("select FormMain_Width from DB_User where User_ID = 101"), width);
    // Zeros bring back the default work area, which the next line confirms with its width of 1280.
    ui().SetWorkArea(0, 0);
    EXPECT_EQ(Application->Backend().WorkAreaWidth(), 1280);
    ui().Expect(Box::Question("Exit the Database?").Prefix());
    main.ActionExit->Execute();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  EXPECT_TRUE(Application->Terminated());
}

// The store comes before the question: No keeps the program running with
// the folder already stored.
TEST_F(LifecycleTest, ABrowsedFolderIsStoredEvenWhenTheCloseIsRefused) {
  const std::string moved = Dir().File("club");
  // The folder is moved before the start, so the program cannot find its data and has to ask for
  // the new place.
  fs::rename(DataFolder(), moved);
  ui().ExpectModal<TDialogDataNotFound>([](TDialogDataNotFound& d, TUiDriver& drv) { drv.Click(d.btnOK); });
  ui().Expect(Folder("Select the location of the DATA folder")).Answer(moved);
  ExpectLogin();
  std::string stored;
  WhenShown([&](TFormMain& main) {
    ui().Expect(Box::Question("Exit the Database?").Prefix()).Answer(mrNo);
    main.Close();
    // The read goes through the database name the running program uses, so it reaches the moved
    // folder while the program is still open.
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Data_Path from Administration");
    q.Open();
    stored = q.Fields().Fields(0)->AsString();
    q.Close();
    ui().Expect(Box::Question("Exit the Database?").Prefix());
    main.Close();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  // The folder goes back to its old place once the program has let go of it, so that the fixture
  // finds it where it expects it.
  fs::rename(moved, DataFolder());
  EXPECT_EQ(stored, moved);
}

}  // namespace
}  // namespace kstest::foundation
