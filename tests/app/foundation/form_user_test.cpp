// The account window over the starting folder's DB_User with three more
// accounts: "ann" (a user), a deleted account and an inactive one.
#include "app/foundation/form_user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/passwords.h"
#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dbctrls.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace ks {
namespace {

// Drives the account window through simulated typing, selecting and clicking, then checks the
// edits, the message boxes, the DB_User and Kiosk rows and the session values. SetUp rebuilds the
// accounts above 100, so no test depends on what an earlier one stored. A test gets its window
// from Open, changes it through Enter or Fill, and reads the stored result back with Value or
// KioskRows. A message box has to be announced with Expect before the action that raises it.
// TearDown drops pending edits and deletes the windows still open before the manager goes.
class FormUserTest : public kstest::foundation::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    OpenDataModules();
    SetCurrentUser(100, "admin", "The Administrator", "Administrator", 2);
    Manager = std::make_unique<TFormManager>();
    // Only the raw pointer is handed over; the fixture keeps ownership and has to keep the manager
    // alive for as long as windows are open.
    SetFormManager(Manager.get());
    RegisterFormUser();
    // Clears the ids that the fixed accounts 201 to 203 take, so the inserts below cannot meet
    // rows that are already there.
    Exec("delete from DB_User where User_ID > 100");
    // The three added accounts are all of type User, so account 100 must be active, not deleted
    // and an Administrator for the last-administrator test to hold.
    Exec("update DB_User set Active_Ind = 'Yes', Deleted = 'No', Account_Type = 'Administrator' where User_ID = 100");
    Account(201, "ann", "Ann S", "Ann Smith", "User", "Yes", "No");
    Account(202, "gone", "Gone", "Gone Away", "User", "Yes", "Yes");
    Account(203, "idle", "Idle", "Idle Hands", "User", "No", "No");
  }
  void TearDown() override {
    for (TForm* f : Manager->Windows()) {
      // Edits a test left unsaved are dropped first, so deleting the window has no pending changes
      // to deal with.
      dynamic_cast<TFormUser*>(f)->CancelAllChanges();
      delete f;
    }
    TFormManager::UnregisterFormClass("TFormUser");
    Manager.reset();
    FoundationTest::TearDown();
  }
  // Each account gets Admin_Access 1 and the literal text secret1 as its password. The level
  // matters later: the test that takes over account 201's identity expects 1 in the session.
  void Account(int ID, const char* Login, const char* Screen, const char* Full, const char* Type, const char* Active,
               const char* Deleted) {
    Exec("insert into DB_User (User_ID, Login_ID, Password, Screen_Name, User_Full_Name, Account_Type, Admin_Access, "
         "Active_Ind, Deleted) values (" +
         IntToStr(ID) + ", '" + Login + "', 'secret1', '" + Screen + "', '" + Full + "', '" + Type + "', 1, '" +
         Active + "', '" + Deleted + "')");
  }
  // Finds the window by its Tag, which equals the record id. An ID of 0 asks for a new record,
  // whose Tag is still 0 until it is saved. Returns null when no open window carries the id.
  TFormUser* Open(int ID) {
    Manager->OpenForm("TFormUser", ID);
    for (TForm* f : Manager->Windows())
      if (f->Tag == ID) return dynamic_cast<TFormUser*>(f);
    return nullptr;
  }
  std::string Value(int ID, const std::string& Column) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select " + Column + " from DB_User where User_ID = " + IntToStr(ID));
    q.Open();
    return q.Eof() ? "<none>" : q.FieldByName(Column)->AsString();
  }
  // Counts the account's Kiosk rows and checks the default settings on each one while counting.
  // With no rows the checks do not run and the result is 0.
  int KioskRows(int ID) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Reset_Interval, AllowPrinting, Default_Label_Count from Kiosk where User_ID = " + IntToStr(ID));
    q.Open();
    int n = 0;
    for (q.First(); !q.Eof(); q.Next()) {
      ++n;
      EXPECT_EQ(q.FieldByName("Reset_Interval")->AsInteger(), 30);
      EXPECT_TRUE(q.FieldByName("AllowPrinting")->AsBoolean());
      EXPECT_EQ(q.FieldByName("Default_Label_Count")->AsInteger(), 1);
    }
    return n;
  }
  // Types Text into Edit and leaves it for the next edit.
  void Enter(TFormUser* f, TCustomEdit* Edit, const std::string& Text) {
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE(ui().Focus(Edit));
    // Cleared as a user's select-all and delete would.
    if (dynamic_cast<IDataAwareControl*>(Edit) != nullptr && !IsEditMode(f->tblDB_User->State())) f->tblDB_User->Edit();
    Edit->SetText("");
    if (!Text.empty()) {
      ASSERT_TRUE(ui().Type(Edit, Text));
    }
    // Moving the focus away is what runs the edit's check. The memo is the usual target, and the
    // login edit stands in when the memo itself was typed into. The result of Focus is not
    // asserted, because a failed check may hold the focus in the edit.
    ui().Focus(Edit == f->cxDBMemo1 ? static_cast<TCustomEdit*>(f->cxDBTextEditLoginID) : f->cxDBMemo1);
  }
  // Fills a new account with valid values.
  void Fill(TFormUser* f, const std::string& Login) {
    // Both names derive from the login, so "bob" gives the screen name "Sbob" and the full name
    // "Full bob". The confirmation is typed last, when there is already a password for it to
    // match.
    Enter(f, f->cxDBTextEditLoginID, Login);
    Enter(f, f->cxDBTextEditScreenName, "S" + Login);
    Enter(f, f->cxDBTextEditFullName, "Full " + Login);
    Enter(f, f->cxDBTextEditPassword, "p4ssword");
    Enter(f, f->cxTextEditConfirmPassword, "p4ssword");
  }
  std::unique_ptr<TFormManager> Manager;
};

// All cases share one new-record window and run in order, so each has to leave its edit valid
// before the next begins.
TEST_F(FormUserTest, FieldChecksOnLeavingEachEdit) {
  struct TCase {
    // Shown by SCOPED_TRACE on failure, but also compared in the loop to pick the weak password's
    // answer and the colour check, so renaming a case can change what is tested.
    std::string Name;
    // A component name, looked up with FindComponent.
    std::string Edit;
    std::string Typed;
    // The boxes that leaving the edit raises; an empty list means the value is accepted without a
    // message.
    std::vector<Box> Boxes;
    bool Stays;            // the focus stays in the edit
    std::string Left;      // the edit's text afterwards
  };
  // Names are compared without regard to case: "ANN" collides with "ann" and "idle" with "Idle".
  // An inactive account still holds its screen name while a deleted one gives it up, so "GONE" is
  // accepted. Some refused values are cleared and others stay for correction, as "abcd" and "<New
  // User>" do.
  const std::vector<TCase> cases = {
      {"blank user name", "cxDBTextEditLoginID", "", {Box::Error("The User Name field cannot be blank.")}, true, ""},
      {"a user name in other case", "cxDBTextEditLoginID", "ANN",
       {Box::Error("\"ANN\" is already being used as a Login Name. \r\nPlease assign a different User Name.")}, true, ""},
      {"blank password", "cxDBTextEditPassword", "", {Box::Error("The Password field cannot be blank.")}, true, ""},
      {"4 characters", "cxDBTextEditPassword", "abcd",
       {Box::Error("The password must contain at least 5 characters.")}, true, "abcd"},
      {"weak password", "cxDBTextEditPassword", "RAVIR",
       {Box::Question("Are you SURE you want to use such a weak password that is so easily guessed?")}, true, "RAVIR"},
      {"blank confirmation", "cxTextEditConfirmPassword", "",
       {Box::Error("The Confirm Password field cannot be blank.")}, true, ""},
      {"a screen name in brackets", "cxDBTextEditScreenName", "<Anna>", {}, false, "Anna"},
      {"a deleted account's screen name", "cxDBTextEditScreenName", "GONE", {}, false, "GONE"},
      {"an inactive account's screen name", "cxDBTextEditScreenName", "idle",
       {Box::Error("There is already another User with a Screen Name of idle . You must use a different Screen Name.")},
       true, ""},
      {"placeholder full name", "cxDBTextEditFullName", "<New User>",
       {Box::Error("The Full Name field cannot be \"<New User>\". \r\n\r\nPlease enter a proper First Name and Last Name "
                   "for this user.")},
       true, "<New User>"},
  };
  TFormUser* f = Open(0);
  ASSERT_NE(f, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Questions are answered No, the other boxes OK.
    for (const Box& b : c.Boxes) ui().Expect(b).Answer(c.Name == "weak password" ? mrNo : mrOk);
    auto* e = dynamic_cast<TCustomEdit*>(f->FindComponent(c.Edit));
    ASSERT_NE(e, nullptr);
    Enter(f, e, c.Typed);
    EXPECT_EQ(f->ActiveControl() == e, c.Stays);
    EXPECT_EQ(e->Text(), c.Left);
    if (c.Name == "an inactive account's screen name") {
      EXPECT_EQ(e->Color(), clYellow);
    }
    // Checked per case, so a box that never appeared is reported under its own case and is not
    // left waiting for the next.
    ui().VerifyAllUsed();
    // Leave the edit with a valid value for the next case.
    if (f->ActiveControl() == e) {
      // The password edit is left holding "valid value" after the weak password case, so the same
      // text in the confirmation edit matches it.
      e->SetText(c.Edit == "cxDBTextEditLoginID" ? "fresh" : "valid value");
      ui().Focus(f->cxDBMemo1);
    }
  }
  // A confirmation that differs.
  Enter(f, f->cxDBTextEditPassword, "p4ssword");
  ui().Expect(Box::Error("The Password and Confirm Password values do not match. Try again.")).Answer(mrOk);
  Enter(f, f->cxTextEditConfirmPassword, "p4sswordX");
  // A mismatch sends the focus back to the password edit, not to the confirmation just left.
  EXPECT_EQ(f->ActiveControl(), f->cxDBTextEditPassword);
}

// The status bar: the record on the second panel, the tables' state on the
// first.
TEST_F(FormUserTest, TheStatusBarShowsTheRecordAndWhetherItIsBeingEdited) {
  TFormUser* f = Open(201);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->StatusBar->Panels(1)->Text(), "Rec 201");
  EXPECT_EQ(f->StatusBar->Panels(0)->Text(), "Browse");
  // Typing into the memo is enough to turn the first panel to Edit, before anything is saved.
  Enter(f, f->cxDBMemo1, "a note");
  EXPECT_EQ(f->StatusBar->Panels(0)->Text(), "Edit");
  ASSERT_TRUE(f->Save());
  EXPECT_EQ(f->StatusBar->Panels(0)->Text(), "Browse");
  EXPECT_EQ(f->StatusBar->Panels(1)->Text(), "Rec 201");

  TFormUser* added = Open(0);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->StatusBar->Panels(1)->Text(), "New Record");
  // A new record counts as being edited from the moment it opens, with nothing typed yet.
  EXPECT_EQ(added->StatusBar->Panels(0)->Text(), "Edit");
}

TEST_F(FormUserTest, SavingANewAccountStoresTheDefaultsTheLevelOfItsTypeAndTheHash) {
  TFormUser* f = Open(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Caption(), "New record");
  Fill(f, "bob");
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxAccountType, "User"));
  // The access list is on the Security page, so that page is brought forward before the selection.
  ASSERT_TRUE(ui().Select(f->cxPageControl1, "Security"));
  ASSERT_TRUE(ui().Select(f->cxComboBoxAdminAccess, "Full editing"));
  ASSERT_TRUE(ui().Select(f->cxPageControl1, "Main"));
  ASSERT_TRUE(f->Save());
  // Saving replaces the Tag of 0 with the new User_ID, which the later queries need.
  const int id = static_cast<int>(f->Tag);
  EXPECT_GT(id, 100);
  EXPECT_EQ(Value(id, "Admin_Access"), "1");
  EXPECT_EQ(Value(id, "Email_Separator"), "Semicolon");
  EXPECT_EQ(Value(id, "Active_Ind"), "Yes");
  EXPECT_EQ(Value(id, "Deleted"), "No");
  EXPECT_EQ(Value(id, "Keep_Activity_Log"), "No");
  // Kept for comparison after the second save. Hashing the stored value again would change it, and
  // "p4ssword" would no longer verify.
  const std::string hash = Value(id, "Password");
  EXPECT_TRUE(IsPasswordHashForm(hash));
  EXPECT_TRUE(VerifyPassword(hash, "p4ssword"));
  EXPECT_EQ(f->Caption(), "User record for: Full bob");

  // An untouched password is not hashed again.
  Enter(f, f->cxDBMemo1, "a note");
  ASSERT_TRUE(f->Save());
  EXPECT_EQ(Value(id, "Password"), hash);

  // To "Kiosk": no access and a Kiosk row; back to "User": the row goes.
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxAccountType, "Kiosk"));
  ASSERT_TRUE(f->Save());
  EXPECT_EQ(Value(id, "Admin_Access"), "0");
  // This also checks the defaults of the new row, as KioskRows tests each row it counts.
  EXPECT_EQ(KioskRows(id), 1);
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxAccountType, "User"));
  // The message goes on after this text, so only its beginning is matched.
  ui().Expect(Box::Information("The Account Type for this user was formerly \"Kiosk\"").Prefix()).Answer(mrOk);
  ASSERT_TRUE(f->Save());
  EXPECT_EQ(KioskRows(id), 0);
  EXPECT_EQ(Value(id, "Admin_Access"), "1");
}

// The two protections act at different times: Active is turned back as soon as "No" is chosen,
// while the account type is accepted in the list and put right only on saving.
TEST_F(FormUserTest, TheOnlyActiveAdministratorStaysActiveAndAnAdministrator) {
  TFormUser* f = Open(100);
  ASSERT_NE(f, nullptr);
  // Read from the table because both messages quote the full name.
  const std::string full = Value(100, "User_Full_Name");
  ui().Expect(Box::Information("You are not allowed to set the User record for " + full +
                               " to inactive since it is the only active Administrator Account remaining."))
      .Answer(mrOk);
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxActive, "No"));
  EXPECT_EQ(f->cxDBComboBoxActive->Text(), "Yes");
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxAccountType, "User"));
  ui().Expect(Box::Information("The Account Type for " + full +
                               " was changed back to 'Administrator' since it is the only active Administrator "
                               "Account remaining."))
      .Answer(mrOk);
  f->Save();
  EXPECT_EQ(Value(100, "Account_Type"), "Administrator");
  // The level must stay the Administrator's 2 and not drop to the 1 that a User has.
  EXPECT_EQ(Value(100, "Admin_Access"), "2");
}

TEST_F(FormUserTest, TheInactiveDateFollowsActiveAndANewUserTakesTheSavedAccountsIdentity) {
  // The session of a first start, before its account is set up.
  SetCurrentUser(100, "New User", "<New User>", "Administrator", 2);
  TFormUser* f = Open(201);
  ASSERT_NE(f, nullptr);
  TField* date = f->tblDB_User->FieldByName("Inactive_Date");
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxActive, "No"));
  EXPECT_TRUE(f->cxDBDateEditInactiveDate->Enabled());
  ASSERT_FALSE(date->IsNull());
  // Dates count in days, so 1.0 / 86400 allows a difference of one second.
  EXPECT_NEAR(date->AsDateTime(), Application->Now(), 1.0 / 86400);
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxActive, "Yes"));
  EXPECT_FALSE(f->cxDBDateEditInactiveDate->Enabled());
  // Going back to "Yes" clears the date as well as disabling its edit; "No" is chosen again below
  // so that the save has a date to store.
  EXPECT_TRUE(date->IsNull());
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxActive, "No"));
  f->Save();
  EXPECT_EQ(Value(201, "Active_Ind"), "No");
  EXPECT_NE(Value(201, "Inactive_Date"), "");
  // The session started as account 100 with placeholder names and level 2. Saving account 201
  // replaces all of it, including the level, which becomes 1.
  EXPECT_EQ(CurrentUserID(), 201);
  EXPECT_EQ(CurrentUserScreenName(), "Ann S");
  EXPECT_EQ(CurrentUserFullName(), "Ann Smith");
  EXPECT_EQ(CurrentAdminAccess(), 1);
}

TEST_F(FormUserTest, ClosingOpeningAgainAndThePlaceholders) {
  TFormUser* f = Open(201);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Caption(), "User record for: Ann Smith");
  // Opening the same id again gives back the existing window and adds no second one.
  EXPECT_EQ(Open(201), f);
  EXPECT_EQ(Manager->Windows().size(), 1u);

  Enter(f, f->cxDBTextEditLoginID, "qjv");
  // Leaving the edit raised no box for "qjv"; the refusal comes with the save, followed by the
  // message that keeps the window open.
  ui().Expect(Box::Error("You cannot keep the Login ID of \"qjv\"")).Answer(mrOk);
  ui().Expect(Box::Information("Please resolve invalid values before closing the form.")).Answer(mrOk);
  ASSERT_TRUE(ui().Click(f->dxBarButtonSaveAndClose));
  // Pending messages are handled before counting, so a close that was merely queued would show up
  // here.
  Application->ProcessMessages();
  EXPECT_EQ(Manager->Windows().size(), 1u);

  // Answering No discards the edit and lets the window close, so "ann" is still the stored login.
  ui().Expect(Box::Question("Save changes made to this user record?")).Answer(mrNo);
  f->Close();
  Application->ProcessMessages();
  EXPECT_TRUE(Manager->Windows().empty());
  EXPECT_EQ(Value(201, "Login_ID"), "ann");

  // The result is the id of the account that holds the name, whatever the case, or 0 when the name
  // is free.
  EXPECT_EQ(CheckForDuplicateUserName("ANN"), 201);
  EXPECT_EQ(CheckForDuplicateUserName("nobody"), 0);
}

TEST_F(FormUserTest, DeleteAsksTheMainWindow) {
  TFormUser* form = Open(201);
  ASSERT_NE(form, nullptr);
  ui().Expect(Box::Information("Deleting a user account is not available in this version."));
  ASSERT_TRUE(ui().Click(form->dxBarButtonDelete));
  // Declared between the two clicks on purpose: the first click needs to find no main window and
  // gets the message, the second reaches this one and is recorded.
  kstest::foundation::TRecordingMainWindow main;
  ASSERT_TRUE(ui().Click(form->dxBarButtonDelete));
  EXPECT_EQ(main.Calls, std::vector<std::string>{"DeleteUser 201 true"});
}

}  // namespace
}  // namespace ks
