// The change-password dialog and the new-administrator dialog over a copy of
// the starting DATA folder.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/formpassworddlgs.h"
#include "app/foundation/passwords.h"
#include "app/foundation/session_state.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Drives the two password dialogs with scripted keystrokes and then reads DB_User to see what was
// really stored. SetUp signs in user 101, whose row the change-password tests compare; the
// new-administrator tests build on the same fixture but work on account 100. A message box is
// announced with Expect before the action that raises it, and the handler given to ExpectModal
// runs while ShowModal is waiting. The final comparison with the table follows once ShowModal has
// returned.
class PasswordDialogTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    SetCurrentUser(101, "Leader", "Sample Club Leader", "User", 1);
  }
  std::string Stored(int UserID) {
    return Value("select Password from DB_User where User_ID = " + std::to_string(UserID));
  }
};

TEST_F(PasswordDialogTest, ChangePasswordRefusesBadInputAndStoresAHashForm) {
  const std::string before = Stored(101);
  auto* dlg = MakeForm<TFormChangePasswordDlg>(Application);
  ui().ExpectModal<TFormChangePasswordDlg>([&](TFormChangePasswordDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.ActiveControl(), d.EditCurrentPassword);
    // All three fields are filled and the two new entries agree, so the wrong current password is
    // the only thing left to refuse.
    drv.Expect(Box::Error("The \"Current Password\" you entered is not valid."));
    drv.Type(d.EditCurrentPassword, "leader2026");
    drv.Type(d.editPassword, "Better#1");
    drv.Type(d.editConfirmPassword, "Better#1");
    drv.Click(d.btnOK);
    EXPECT_EQ(d.ModalResult(), mrNone);
    // The current password is right from here on, so the check gets as far as the mismatch between
    // Better#1 and Better#2. The focus then goes to the new password, not to its confirmation.
    drv.Retype(d.EditCurrentPassword, LeaderPassword);
    drv.Expect(Box::Error("The two passwords do not match. Please try again."));
    drv.Retype(d.editConfirmPassword, "Better#2");
    drv.Click(d.btnOK);
    EXPECT_EQ(d.ActiveControl(), d.editPassword);
    // Leaving a four-character password says so and keeps the focus; OK
    // (Enter in the field) refuses it too.
    const std::string tooShort = "The password must contain at least 5 characters.";
    // The confirmation is changed first: both fields then hold the same text, so length is the
    // only fault, and the focus ends in editPassword, which the next step tries to leave.
    drv.Retype(d.editConfirmPassword, "abcd");
    drv.Retype(d.editPassword, "abcd");
    drv.Expect(Box::Error(tooShort));
    drv.Focus(d.editConfirmPassword);
    EXPECT_EQ(d.ActiveControl(), d.editPassword);
    drv.Expect(Box::Error(tooShort));
    drv.Key(d.editPassword, VK_RETURN);
    EXPECT_EQ(d.ModalResult(), mrNone);
    // Four refusals have happened by now (wrong current password, mismatch, leaving the field,
    // Enter), and none of them may have touched the row.
    EXPECT_EQ(Stored(101), before);
    // The organisation's name is a weak password: the question first.
    drv.Expect(Box::Question("Are you SURE you want to use such a weak password that is so easily guessed?"))
        .Answer(mrNo);
    // Five characters long, so the length check lets it through and the weak-password question is
    // what stops it.
    drv.Retype(d.editPassword, "ravir");
    drv.Focus(d.editConfirmPassword);
    EXPECT_EQ(d.ActiveControl(), d.editPassword) << "No returns to the field";
    drv.Retype(d.editPassword, "Better#1");
    drv.Retype(d.editConfirmPassword, "Better#1");
    drv.Expect(Box::Information("Your password has been changed."));
    drv.Click(d.btnOK);
  });
  EXPECT_EQ(dlg->ShowModal(), mrOk);
  ui().Pump();
  const std::string after = Stored(101);
  // The hash is salted, so there is no fixed text to compare with. The form is checked first, then
  // the new password is verified against it.
  EXPECT_TRUE(IsPasswordHashForm(after));
  EXPECT_TRUE(VerifyPassword(after, "Better#1"));
}

TEST_F(PasswordDialogTest, CancelChangesNothing) {
  const std::string before = Stored(101);
  auto* dlg = MakeForm<TFormChangePasswordDlg>(Application);
  ui().ExpectModal<TFormChangePasswordDlg>([&](TFormChangePasswordDlg& d, TUiDriver& drv) {
    drv.Type(d.EditCurrentPassword, LeaderPassword);
    drv.Type(d.editPassword, "Better#1");
    drv.Type(d.editConfirmPassword, "Better#1");
    // Cancelling is not silent, even though valid input was typed; the box has to be expected
    // before the click.
    drv.Expect(Box::Information("You canceled this operation, so no changes have been made to your password."));
    drv.Click(d.btnCancel);
  });
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
  ui().Pump();
  EXPECT_EQ(Stored(101), before);
}

// Puts account 100 into the placeholder state that the dialog makes the user replace, while user
// 101 stays signed in from the parent's SetUp.
class NewAdminTest : public PasswordDialogTest {
 protected:
  void SetUp() override {
    PasswordDialogTest::SetUp();
    // What the go-live purge leaves in the kept account.
    Exec("update DB_User set Login_ID = 'qjv', Password = 'qjv', Screen_Name = '<New User>', "
         "User_Full_Name = '<New User>', Account_Type = 'User' where User_ID = 100");
  }
};

// After the first step, a step repairs the fault before it and plants the next one, so its message
// proves that the earlier checks have passed. The order shown is user name, password, screen name,
// full name, and last the two checks for placeholder values left unchanged.
TEST_F(NewAdminTest, ChecksRunInOrderAndTheWindowStaysUntilTheyPass) {
  const std::string incomplete =
      "You must complete this New User account setup or you will not be able to \nlog back into the database.";
  auto* dlg = MakeForm<TFormNewAdminUserDlg>(Application);
  ui().ExpectModal<TFormNewAdminUserDlg>([&](TFormNewAdminUserDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.cxDBTextEditLoginID->Text(), "qjv");
    struct Step {
      std::function<void()> change;
      std::string error;
      // The control that must hold the focus after the refusal, so the user lands on the field to
      // correct.
      TWindowedControl* field;
    } steps[] = {
        {[&] { drv.Retype(d.cxDBTextEditLoginID, ""); }, "You must enter a User Name", d.cxDBTextEditLoginID},
        {[&] { drv.Retype(d.cxDBTextEditLoginID, "qjv"); }, "You must enter a Password of at least five characters",
         d.editPassword},
        {[&] {
           // Leaving the field with three characters raises a message of its own, before OK is
           // clicked. Only after that is a valid password typed, so that the emptied screen name
           // is the next fault.
           drv.Expect(Box::Error("The password must contain at least 5 characters."));
           drv.Retype(d.editPassword, "abc");
           drv.Focus(d.cxDBTextEditScreenName);
           EXPECT_EQ(d.ActiveControl(), d.editPassword);
           drv.Retype(d.editPassword, "Sound#Pass");
           drv.Retype(d.cxDBTextEditScreenName, "");
         },
         "You must enter a Screen Name", d.cxDBTextEditScreenName},
        {[&] {
           drv.Retype(d.cxDBTextEditScreenName, "Anna");
           drv.Retype(d.cxDBTextEditFullName, "");
         },
         "You must enter the user's Full Name ", d.cxDBTextEditFullName},
        {[&] { drv.Retype(d.cxDBTextEditFullName, "<New User>"); }, "You cannot keep the User Name of \"qjv\"",
         d.cxDBTextEditLoginID},
        {[&] { drv.Retype(d.cxDBTextEditLoginID, "QJV"); }, "You must change the Screen Name and Full Name",
         d.cxDBTextEditFullName},
    };
    // The steps share one open dialog and cannot be reordered. In the last one QJV already counts
    // as different from qjv, and the screen name is Anna, so the remaining <New User> in the full
    // name is what gets refused.
    for (const Step& s : steps) {
      SCOPED_TRACE(s.error);
      s.change();
      drv.Expect(Box::Error(s.error));
      drv.Click(d.btnOK);
      EXPECT_EQ(d.ModalResult(), mrNone);
      EXPECT_EQ(d.ActiveControl(), s.field);
    }
    // Closing is refused while a check fails.
    drv.Expect(Box::Error("You must change the Screen Name and Full Name"));
    // CloseQuery raises two boxes in this order: the check that failed, then the warning about the
    // unfinished account.
    drv.Expect(Box::Error(incomplete));
    EXPECT_FALSE(d.CloseQuery());
    drv.Retype(d.cxDBTextEditFullName, "Anna Ellison");
    drv.Click(d.btnOK);
  });
  EXPECT_EQ(dlg->ShowModal(), mrOk);
  ui().Pump();
  EXPECT_EQ(Value("select Login_ID from DB_User where User_ID = 100"), "QJV");
  EXPECT_EQ(Value("select Screen_Name from DB_User where User_ID = 100"), "Anna");
  EXPECT_EQ(Value("select User_Full_Name from DB_User where User_ID = 100"), "Anna Ellison");
  EXPECT_EQ(Value("select Account_Type from DB_User where User_ID = 100"), "Administrator");
  EXPECT_EQ(Value("select Admin_Access from DB_User where User_ID = 100"), "2");
  // The four columns are joined into one text: Yes, No, No and Semicolon.
  EXPECT_EQ(Value("select Active_Ind || Deleted || Keep_Activity_Log || Email_Separator from DB_User where User_ID = 100"),
            "YesNoNoSemicolon");
  EXPECT_EQ(Value("select Created_By from DB_User where User_ID = 100"), "1");
  // An exact comparison of times, which holds only while the application's clock stands still
  // between the save and this line.
  EXPECT_EQ(Value("select Modified from DB_User where User_ID = 100"), DateTimeToStr(Application->Now()));
  EXPECT_TRUE(VerifyPassword(Stored(100), "Sound#Pass"));
  EXPECT_TRUE(IsPasswordHashForm(Stored(100)));
}

// Without account 100 the dialog has no row of its own: after the error OK
// writes nothing (no other account becomes an administrator) and closes.
TEST_F(NewAdminTest, AMissingAccountIsReportedAndNothingIsWritten) {
  Exec("delete from DB_User where User_ID = 100");
  // Joins four columns of accounts 101 and 102 into one text, so that a single comparison catches
  // a change in either of them.
  auto accounts = [this] {
    std::string all;
    for (const char* id : {"101", "102"}) {
      for (const char* column : {"Login_ID", "Password", "Account_Type", "Admin_Access"})
        all += Value(std::string("select ") + column + " from DB_User where User_ID = " + id) + ";";
    }
    return all;
  };
  const std::string before = accounts();
  // Announced before the form is made, since the error can appear before the modal handler runs.
  // The handler expects no further box.
  ui().Expect(Box::Error("Unable to locate record for User ID 100. Please contact tech support"));
  auto* dlg = MakeForm<TFormNewAdminUserDlg>(Application);
  ui().ExpectModal<TFormNewAdminUserDlg>([](TFormNewAdminUserDlg& d, TUiDriver& drv) {
    drv.Type(d.editPassword, "Sound#Pass");
    drv.Click(d.btnOK);
  });
  // OK was clicked, yet the result is mrCancel, so a caller does not take the setup for completed.
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
  EXPECT_EQ(accounts(), before);
  Application->ProcessMessages();
}

}  // namespace
}  // namespace kstest::foundation
