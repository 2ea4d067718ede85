// The login window over a copy of the starting DATA folder: who may log in,
// what a login records, the stored-as-typed password's upgrade, the
// log-off-all utility, the restore and repair items, the auto close, the
// version label and the hint line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/formmaintenancelogin.h"
#include "app/foundation/passwords.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/maintenance_registration.h"
#include "engine/storage/ksdblb/os.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Types names and passwords into the login window and compares three things afterwards: what the
// window shows, the session's user with the flags in Main(), and the rows in DB_User and
// Administration. A successful login closes the window by itself, while a refused one leaves it
// open, so those scripts end with btnCancel. The logged-in mark in DB_User outlasts the window,
// and tests that log in more than once clear it in between. UtilitiesLoginTest adds the registered
// database utilities, and the last test drives the maintenance notice in place of the login
// window.
const char* const kInvalid = "Invalid User Name or Password.";
const char* const kExpired = "Your login privileges have expired. Please contact your System Administrator";
const char* const kMaintenance =
    "The Keystead Database is not available right now because your administrator is performing one or more "
    "maintenance operations. Please wait a few minutes and then try logging in again.";

TEST_F(LoginTest, WhoMayLogIn) {
  // The cases share one database and run in order. The one that inserts the twin "Demo" has to be
  // last, because from then on the name "demo" fits two accounts and even the right password is
  // refused. The first two cases show that letter case is ignored in the name but counts in the
  // password.
  struct Case {
    const char* what;
    std::string sql;  // run before the window opens
    std::string name, password;
    std::vector<Box> boxes;
    bool loggedIn;
  } cases[] = {
      {"user name in other letter case", "", "DeMo", DemoPassword, {}, true},
      {"password in other letter case", "", "demo", "welcome2026", {Box::Error(kInvalid)}, false},
      {"unknown user", "", "nobody", DemoPassword, {Box::Error(kInvalid)}, false},
      {"inactive account with the right password", "update DB_User set Active_Ind = 'No' where User_ID = 101",
       "leader", LeaderPassword, {Box::Warning(kExpired)}, false},
      {"two names differing in case, one password",
       "insert into DB_User (Login_ID, Password, Screen_Name, Active_Ind, Deleted) select 'Demo', Password, "
       "'Twin', 'Yes', 'No' from DB_User where User_ID = 100",
       "demo", DemoPassword, {Box::Error(kInvalid)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.sql.empty()) Exec(c.sql);
    // Clears the session's user, so that the values checked after a login cannot be left over from
    // an earlier case.
    SetCurrentUser(0, "", "", "", 0);
    // Taken after the case's own SQL, so only what the login writes can make a difference. The "|"
    // keeps the two values apart when one of them is empty.
    const std::string before = Value("select Last_Login from DB_User where User_ID = 100") + "|" +
                               Value("select Is_Logged_In from DB_User where User_ID = 101");
    std::vector<TAnswer> boxes;
    for (const Box& b : c.boxes) boxes.emplace_back(b);
    const TModalResult result = RunLogin(
        [&](TFormLogin& d, TUiDriver& drv) {
      LogIn(d, drv, c.name, c.password);
      if (!c.loggedIn) {
        EXPECT_EQ(d.ModalResult(), mrNone) << "the window stays open";
        // A wrong name or password: the password is typed again; an expired
        // account: the name.
        const bool wrong = c.boxes.size() == 1 && c.boxes[0].Describe().find(kInvalid) != std::string::npos;
        EXPECT_EQ(d.ActiveControl(), wrong ? static_cast<ks::TWindowedControl*>(d.editPassword) : d.editUserName);
        EXPECT_EQ(d.editPassword->Text(), wrong ? "" : c.password);
        EXPECT_EQ(d.editUserName->Text(), c.name);
        // Follows from the fields: an emptied password disables the button, while the expired
        // account leaves both fields filled and the button enabled.
        EXPECT_EQ(d.btnOK->Enabled(), !wrong);
        drv.Click(d.btnCancel);
      }
        },
        boxes);
    // Checked within each case, so a box that never came is reported under that case's name and
    // cannot be used up by the next one.
    ui().VerifyAllUsed();
    if (c.loggedIn) {
      EXPECT_EQ(result, mrOk);
      EXPECT_EQ(CurrentUserID(), 100);
      EXPECT_EQ(CurrentUserScreenName(), "Demo");
      EXPECT_EQ(CurrentUserFullName(), "Demonstration Administrator");
      EXPECT_EQ(CurrentAccountType(), "Administrator");
      EXPECT_EQ(CurrentAdminAccess(), 2);
      EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "True");
      EXPECT_EQ(Value("select Reset_By from DB_User where User_ID = 100"), "");
      EXPECT_EQ(Value("select Computer_Name from DB_User where User_ID = 100"), ksdb::KSDBGetComputerName());
      EXPECT_EQ(Value("select Last_Login from DB_User where User_ID = 100"), DateTimeToStr(Application->Now()));
      EXPECT_FALSE(Main().FNeedToInvokeKioskMode);
      EXPECT_EQ(Main().FChurchName, "Millbrook Community Church");
      // Takes back the logged-in mark the login has just set; with it in place, a later login to
      // this account would first ask whether to reset it.
      Exec("update DB_User set Is_Logged_In = False");
    } else {
      EXPECT_EQ(result, mrCancel);
      EXPECT_EQ(Value("select Last_Login from DB_User where User_ID = 100") + "|" +
                    Value("select Is_Logged_In from DB_User where User_ID = 101"),
                before)
          << "a refused login writes nothing";
    }
  }
}

TEST_F(LoginTest, LogInIsEnabledExactlyWhileBothFieldsAreFilled) {
  RunLogin([](TFormLogin& d, TUiDriver& drv) {
    EXPECT_FALSE(d.btnOK->Enabled());
    drv.Type(d.editUserName, "demo");
    drv.Focus(d.editPassword);
    EXPECT_FALSE(d.btnOK->Enabled());
    drv.Type(d.editPassword, "x");
    EXPECT_TRUE(d.btnOK->Enabled());
    // Deletes the single "x" again, so the button has to follow each change of the text and not
    // only the first time both fields are filled.
    drv.Key(d.editPassword, VK_BACK);
    EXPECT_FALSE(d.btnOK->Enabled());
    drv.Click(d.btnCancel);
  });
}

TEST_F(LoginTest, MaintenanceModeRefusesAndKeepsTheWindowOpen) {
  // The account used below is an administrator's with the right password, so the refusal comes
  // from the mode alone.
  Exec("update Administration set InMaintenanceMode = True");
  RunLogin(
      [&](TFormLogin& d, TUiDriver& drv) {
        LogIn(d, drv, "demo", DemoPassword);
        EXPECT_EQ(d.ModalResult(), mrNone);
        EXPECT_TRUE(d.Visible());
        drv.Click(d.btnCancel);
      },
      {Box::Warning(kMaintenance)});
  EXPECT_FALSE(Main().FOkToRunUpdates);
  EXPECT_TRUE(Main().FApplicationIsTerminating);
  // The log-out ran: the system accounts were stamped, nobody logged in.
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
  EXPECT_EQ(CurrentUserID(), 0);
}

TEST_F(LoginTest, AnAccountAlreadyLoggedInAsksBeforeItIsReset) {
  // A fixed moment that differs from the application's clock, so Last_Login tells whether the
  // login was recorded: it must still be this value after "No" and the current time after "Yes".
  const TDateTime earlier = EncodeDate(2026, 12, 1) + EncodeTime(8, 0, 0, 0);
  ExecAt("update DB_User set Is_Logged_In = True, Last_Login = :vMoment where User_ID = 100", earlier);
  // The question ends with this sentence.
  const std::string question = "[\\s\\S]*Do you want to reset your account and continue with logging in\\?";
  const std::string before = Value("select Last_Logout from DB_User where User_ID = 100");
  RunLogin(
      [&](TFormLogin& d, TUiDriver& drv) {
        LogIn(d, drv, "demo", DemoPassword);
        EXPECT_EQ(d.ModalResult(), mrNone);
        // Answering "No" ends neither the window nor the other login: the row keeps its mark and
        // both of its times.
        drv.Click(d.btnCancel);
      },
      {{Box::Question(question).Regex(), mrNo}});
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "True");
  EXPECT_EQ(Value("select Last_Logout from DB_User where User_ID = 100"), before);
  EXPECT_EQ(Value("select Last_Login from DB_User where User_ID = 100"), DateTimeToStr(earlier));

  // The mark is still set after the "No", so a new window asks the same question again. After
  // "Yes" the login goes through and closes the window, which is why this script does not cancel.
  EXPECT_EQ(RunLogin([&](TFormLogin& d, TUiDriver& drv) { LogIn(d, drv, "demo", DemoPassword); },
                     {{Box::Question(question).Regex(), mrYes}}),
            mrOk);
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "True");
  EXPECT_EQ(Value("select Last_Login from DB_User where User_ID = 100"), DateTimeToStr(Application->Now()));
}

TEST_F(LoginTest, AKioskAccountAsksForKioskMode) {
  EXPECT_EQ(RunLogin([&](TFormLogin& d, TUiDriver& drv) { LogIn(d, drv, "kiosk", KioskPassword); }), mrOk);
  // The login only leaves a request in this flag; the test checks the request and not the mode
  // itself.
  EXPECT_TRUE(Main().FNeedToInvokeKioskMode);
  EXPECT_EQ(CurrentAccountType(), "Kiosk");
}

TEST_F(LoginTest, APasswordStoredAsTypedIsReplacedByItsHashFormAtTheLogin) {
  // The last argument stores the text itself in place of a hash form, which is the state the login
  // has to upgrade.
  SetPassword(101, "Secret1", true);
  EXPECT_EQ(RunLogin([&](TFormLogin& d, TUiDriver& drv) { LogIn(d, drv, "leader", "Secret1"); }), mrOk);
  const std::string stored = Value("select Password from DB_User where User_ID = 101");
  EXPECT_TRUE(IsPasswordHashForm(stored));
  // Together with the checks around it: the stored text has the hash form, does not contain the
  // password, and still verifies against it.
  EXPECT_EQ(stored.find("Secret1"), std::string::npos);
  EXPECT_TRUE(VerifyPassword(stored, "Secret1"));
  // Without the log-out the account would still be marked as logged in, and the second login would
  // stop at a question this test does not expect.
  Main().LogoutUser();
  EXPECT_EQ(RunLogin([&](TFormLogin& d, TUiDriver& drv) { LogIn(d, drv, "leader", "Secret1"); }), mrOk);
  EXPECT_EQ(Value("select Password from DB_User where User_ID = 101"), stored) << "a hash form stays as it is";
}

TEST_F(LoginTest, LogOffAllUsers) {
  const std::string item = "Log off all users and reset my account (requires admin name & password)";
  // Marks every account and gives Reset_By a value that is not a user's name, so the final counts
  // show that each row was really rewritten.
  Exec("update DB_User set Is_Logged_In = True, Reset_By = 'x'");
  Exec("update Administration set InMaintenanceMode = True");
  // No name or password; a "User" account; then the administrator.
  const std::vector<TAnswer> logOffBoxes = {
      Box::Error("You must enter a valid admin user name and password before you can use this utility to log off "
                 "all users and reset your account."),
      Box::Error("You do not have sufficient privileges to use this utility. Please enter the name and password of "
                 "an KSdb Administrator account in order to log off all users and reset your account."),
      {Box::Question("Are you sure you want to reset all user accounts as being \"Logged off\"?").Prefix(), mrYes},
      Box::Information("All user accounts have been reset.")};
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    drv.Menu(d.PopupMenu1, item);
    drv.Type(d.editUserName, "leader");
    drv.Type(d.editPassword, LeaderPassword);
    drv.Menu(d.PopupMenu1, item);
    EXPECT_EQ(CurrentUserID(), 0) << "a refused account does not become the session's user";
    EXPECT_EQ(CurrentAccountType(), "");
    // Both counts being equal means that the refused attempts have not logged off a single
    // account.
    EXPECT_EQ(Value("select count(*) from DB_User where Is_Logged_In = True"),
              Value("select count(*) from DB_User"));
    // The fields still hold the leader's name and password from the refused attempt, so they are
    // replaced here and not merely typed into.
    drv.Retype(d.editUserName, "demo");
    drv.Retype(d.editPassword, DemoPassword);
    drv.Menu(d.PopupMenu1, item);
    EXPECT_EQ(d.cxLabelDemo->Caption(), "All users accounts will be reset.");
    drv.Click(d.btnCancel);
  }, logOffBoxes);
  EXPECT_EQ(Value("select count(*) from DB_User where Is_Logged_In = True"), "0");
  // The null test is needed because in SQL a comparison with null is not true: a row without
  // Reset_By would otherwise slip through the count.
  EXPECT_EQ(Value("select count(*) from DB_User where Reset_By <> 'Demo' or Reset_By is null"), "0");
  // The mode was switched on at the start, so the utility releases it along with the accounts.
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
  EXPECT_FALSE(Main().FOkToRunUpdates);
}

// The login with the database utilities registered as the program
// registers them.
class UtilitiesLoginTest : public LoginTest {
 protected:
  // The utilities' state is shared and outlives a single test, so it is put back to its default
  // values before the windows are registered.
  void SetUp() override {
    LoginTest::SetUp();
    DatabaseUtilitiesState() = {};
    RegisterMaintenanceWindows();
  }
  // The utilities open in the mode of that caption; the user closes them.
  void ExpectUtilities(const std::string& Caption) {
    ui().ExpectModal<TFormDatabaseUtilitiesDlg>([Caption](TFormDatabaseUtilitiesDlg& d, TUiDriver& drv) {
      EXPECT_EQ(d.Caption(), Caption);
      drv.Click(d.cxButtonCancel);
    });
  }
};

TEST_F(UtilitiesLoginTest, RestoreAndRepairItemsTakeEffectOnlyForAnAdministrator) {
  const std::string restore = "Open the Database RESTORE utility after log in";
  const std::string repair = "Open the Database REPAIR utility after log in";
  // The items uncheck each other and say what will happen.
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    drv.Menu(d.PopupMenu1, restore);
    EXPECT_TRUE(d.mnuRestore->Checked());
    EXPECT_EQ(d.cxLabelDemo->Caption(), "The Restore utility will open after logging in.");
    drv.Menu(d.PopupMenu1, repair);
    EXPECT_FALSE(d.mnuRestore->Checked());
    EXPECT_TRUE(d.mnuRepair->Checked());
    EXPECT_EQ(d.cxLabelDemo->Caption(), "The Repair utility will open after logging in.");
    EXPECT_EQ(d.ActiveControl(), d.editUserName);
    // Chosen again after the repair item, so the change is tested in both directions and the login
    // that follows opens the restore mode.
    drv.Menu(d.PopupMenu1, restore);
    EXPECT_TRUE(d.NeedToOpenTheRestoreUtility());
    EXPECT_FALSE(d.NeedToOpenTheRepairUtility());
    ExpectUtilities("Database Utilities: Restore");
    LogIn(d, drv, "demo", DemoPassword);
  });
  EXPECT_FALSE(Main().FOkToRunUpdates);
  EXPECT_FALSE(Main().FProgramEnded) << "after the restore the start goes on";
  Main().LogoutUser();

  // The repair item does not stop an ordinary user from logging in. The error box replaces the
  // utilities, the result is still mrOk, and the program goes on with user 101.
  EXPECT_EQ(RunLogin(
                [&](TFormLogin& d, TUiDriver& drv) {
                  drv.Menu(d.PopupMenu1, repair);
                  LogIn(d, drv, "leader", LeaderPassword);
                },
                {Box::Error("Only an Administrator can open the Database RESTORE or REPAIR utility.")}),
            mrOk);
  EXPECT_FALSE(Main().FProgramEnded);
  EXPECT_EQ(CurrentUserID(), 101);
}

TEST_F(UtilitiesLoginTest, TheRepairItemEndsTheProgramAfterTheUtilities) {
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    drv.Menu(d.PopupMenu1, "Open the Database REPAIR utility after log in");
    ExpectUtilities("Database Utilities: Repair");
    ui().Expect(Box::Information("The application will now exit. Please login again."));
    LogIn(d, drv, "demo", DemoPassword);
  });
  EXPECT_TRUE(Main().FProgramEnded);
  EXPECT_EQ(Value("select count(*) from DB_User where Is_Logged_In = True"), "0");
  // User 101 took no part in this login, so its Reset_By shows that the repair resets the other
  // accounts as well as the administrator's own.
  EXPECT_EQ(Value("select Reset_By from DB_User where User_ID = 101"), "Demo");
}

TEST_F(LoginTest, IdleWindowClosesAfterTheFifthTickAndTheLogoStopsIt) {
  const std::string before = Value("select Last_Logout from DB_User where User_ID = 100") + "|" +
                             Value("select Last_Login from DB_User where User_ID = 100");
  EXPECT_EQ(RunLogin([&](TFormLogin& d, TUiDriver& drv) {
              // 60000 milliseconds are one minute. After three of the five minutes the caption
              // announces two, after the fourth it announces one, and the fifth closes the window
              // as if it had been cancelled.
              drv.Advance(3 * 60000);
              EXPECT_EQ(d.Caption(),
                        "Welcome. Please log in.       * * * this dialog will automatically close in two minutes * * * ");
              drv.Advance(60000);
              EXPECT_EQ(d.Caption(),
                        "Welcome. Please log in.       * * * this dialog will automatically close in one minute * * * ");
              drv.Advance(60000);
              EXPECT_EQ(d.ModalResult(), mrCancel);
            }),
            mrCancel);
  EXPECT_EQ(Value("select Last_Logout from DB_User where User_ID = 100") + "|" +
                Value("select Last_Login from DB_User where User_ID = 100"),
            before);

  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    drv.Click(d.cxImageKSdbLogo);
    EXPECT_FALSE(d.Timer1->Enabled());
    // Ten minutes are twice the time after which the window would have closed.
    drv.Advance(10 * 60000);
    EXPECT_EQ(d.ModalResult(), mrNone);
    // The captions are compared exactly: this one has two spaces after "Welcome.", the countdown
    // captions only one.
    EXPECT_EQ(d.Caption(), "Welcome.  Please log in.");
    drv.Click(d.btnCancel);
  });
}

TEST_F(LoginTest, VersionLabelToggleAndTheHintLine) {
  const char* oldAll = std::getenv("LC_ALL");
  // The text is copied at once, because the pointer from getenv may no longer be valid after
  // setenv or unsetenv. Later the pointer is only compared with null, to tell a variable that was
  // not set from an empty one.
  const std::string savedAll = oldAll != nullptr ? oldAll : "";
  const char* oldLang = std::getenv("LANG");
  const std::string savedLang = oldLang != nullptr ? oldLang : "";
  // LC_ALL takes precedence over LANG, so it has to go before the en_US setting can decide the
  // locale on the label.
  unsetenv("LC_ALL");
  setenv("LANG", "en_US.UTF-8", 1);
  const std::string hint = Value("select Text_Value from Report_Text where Text_Name = 'Login_Hint'");
  // An empty text would make the comparison with the label below prove nothing.
  ASSERT_FALSE(hint.empty());
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    EXPECT_EQ(d.lblVersion->Caption(), "Version: 1.0.0.1");
    drv.Click(d.lblVersion);
    EXPECT_EQ(d.lblVersion->Caption(), "LOCALE: ENU 0409");
    drv.Click(d.lblVersion);
    EXPECT_EQ(d.lblVersion->Caption(), "Version: 1.0.0.1");
    EXPECT_TRUE(d.cxLabelDemo->Visible());
    EXPECT_EQ(d.cxLabelDemo->Caption(), hint);
    drv.Click(d.btnCancel);
  });
  EXPECT_EQ(Version(), "1.0.0.1");
  EXPECT_EQ(VersionNumeric(), 1001);
  // LC_ALL needs no else branch, since it was already removed above; LANG was given a value and
  // must be removed if it had none before.
  if (oldAll != nullptr) setenv("LC_ALL", savedAll.c_str(), 1);
  if (oldLang != nullptr) setenv("LANG", savedLang.c_str(), 1);
  else unsetenv("LANG");

  // Purged data, a later start, or no hint row: no hint.
  for (const char* sql : {"update Administration set DataPurged = True",
                          "update Administration set DataPurged = False, FirstTimeLogin = False",
                          "update Administration set FirstTimeLogin = True"}) {
    SCOPED_TRACE(sql);
    Exec(sql);
    if (std::string(sql).find("FirstTimeLogin = True") != std::string::npos) {
      Exec("delete from Report_Text where Text_Name = 'Login_Hint'");
    }
    // The record was changed by SQL behind the table's back, so the table has to read it again
    // before the window opens.
    Dm1().tblAdministration->Refresh();
    RunLogin([&](TFormLogin& d, TUiDriver& drv) {
      EXPECT_FALSE(d.cxLabelDemo->Visible());
      drv.Click(d.btnCancel);
    });
  }
}

}  // namespace
}  // namespace kstest::foundation

namespace kstest::foundation {
namespace {

using namespace ks;

// On the maintenance notice only the login just made may release the mode:
// a failed or inactive login after an administrator's takes it back.
TEST_F(LoginTest, TheMaintenanceNoticesReleaseFollowsTheLastLogin) {
  // Makes the leader's account inactive, so the last step below fails in spite of its right
  // password.
  Exec("update DB_User set Active_Ind = 'No' where User_ID = 101");
  auto* notice = MakeForm<TFormMaintenanceModeLoginMsgDlg>(Application);
  ui().ExpectModal<TFormMaintenanceModeLoginMsgDlg>([](TFormMaintenanceModeLoginMsgDlg& d, TUiDriver& drv) {
    drv.Click(d.lblAdminOptions);
    struct TStep {
      const char* Name;
      const char* Password;
      std::vector<Box> Boxes;
    };
    // Successful and refused logins alternate. The third step enables the button again, so the
    // fourth has something to take back; without it the button would simply stay disabled after
    // the wrong password.
    const TStep steps[] = {
        {"demo", DemoPassword, {}},
        {"demo", "wrong", {Box::Error("Invalid Admin User Name or Password.")}},
        {"demo", DemoPassword, {}},
        {"leader", LeaderPassword,
         {Box::Warning("Your login privileges have expired. Please contact your System Administrator")}},
    };
    for (const TStep& s : steps) {
      SCOPED_TRACE(std::string(s.Name) + " " + s.Password);
      for (const Box& b : s.Boxes) drv.Expect(b);
      drv.Retype(d.editUserName, s.Name);
      drv.Retype(d.editPassword, s.Password);
      drv.Click(d.btnLogIn);
      // The list of boxes doubles as the expected result: a step without a box is a successful
      // login and must enable the button.
      EXPECT_EQ(d.btnRelease->Enabled(), s.Boxes.empty());
    }
    drv.Click(d.btnOK);
  });
  // The handler above had to be registered first, because ShowModal returns only after it has
  // clicked btnOK. The form is then deleted by hand.
  notice->ShowModal();
  delete notice;
}

}  // namespace
}  // namespace kstest::foundation
