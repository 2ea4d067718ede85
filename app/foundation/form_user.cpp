/*
 * Edits one row of DB_User in a record window and keeps the matching Kiosk row in step with the
 * account type. The window manager creates the window through the registered creator, which runs
 * SetupRecord to locate or append the row and fill the edits. The exit handlers check each edit as
 * the focus leaves it, and Save checks the record again before it posts, since a save can start
 * from other places. FSettingUpRecord keeps the change handlers quiet while code fills the
 * controls. The flags FPlaceholderCheckPassed, FPasswordsDoNotMatch and FSavePassed carry the
 * outcome of a save to DoSaveAndClose.
 */
#include "app/foundation/form_user.h"

#include <memory>

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/passwords.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "engine/access/query.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// PlaceholderCheck refuses this text as login or password, in upper or lower case.
const std::string kPlaceholder = "qjv";
// Refused as Full Name on leaving the edit, and as Screen Name or Full Name by PlaceholderCheck.
const std::string kNewUser = "<NEW USER>";
// The name of the organisation whose clubs the program serves: a password
// equal to it is easily guessed.
const std::string kWeakPassword = "Ravir";

// Drops each angle bracket wherever it stands and keeps the rest: "<Ann> Lee" becomes "Ann Lee",
// and "<>" becomes empty, so a caller must test for blank again.
std::string WithoutAngleBrackets(const std::string& Text) {
  std::string out;
  for (char c : Text)
    if (c != '<' && c != '>') out += c;
  return out;
}

// Gives the Admin_Access value that Save stores: 2 for "Administrator", 1 for "User", 0 for other
// texts, "Kiosk" and the empty one included. The comparison is case-sensitive.
int AccessLevelOf(const std::string& AccountType) {
  if (AccountType == "Administrator") return 2;
  if (AccountType == "User") return 1;
  return 0;
}

// Shows the error and keeps the focus in the edit being left.
[[noreturn]] void Refuse(const std::string& Text) {
  // Abort leaves by an exception, so nothing in the calling handler runs after a Refuse. A caller
  // that wants to clear its edit must do so first.
  ShowErrorMessage(Text);
  Abort();
}

}  // namespace

// Returns the User_ID of a row with this login, or 0 when there is none. Both sides are put in
// upper case, so "ann" finds "Ann". Deleted users are not filtered out, so their logins still
// count as taken. The row found may be the one being edited, so the caller has to compare the ID
// with its own.
int32_t CheckForDuplicateUserName(const std::string& aLoginID) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select User_ID from DB_User where UPPER(Login_ID) = :vLoginID");
  q.ParamByName("vLoginID")->SetAsString(UpperCase(aLoginID));
  q.Open();
  return q.Eof() ? 0 : q.FieldByName("User_ID")->AsInteger();
}

void RegisterFormUser() {
  TFormManager::RegisterFormClass("TFormUser", [](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
    auto* f = MakeForm<TFormUser>(Owner);
    try {
      f->SetupRecord(Args.RecordID, 255);
    } catch (...) {
      // The manager expects a creation that raises to free what it made, so the half-built window
      // goes before the exception travels on.
      delete f;
      throw;
    }
    return f;
  });
}

void TFormUser::Created() {
  TFormDataEntryAncestor::Created();
  tblDB_User = new ksdb::TKSDBTable(this);
  tblDB_User->SetDatabaseName(RavirDatabaseName);
  tblDB_User->SetTableName("DB_User");
  // FNeedToSave follows the user table: an edit or insert sets it and a post clears it. A cancel
  // leaves it as it was.
  tblDB_User->AfterEdit = [this](TDataSet*) { FNeedToSave = true; };
  tblDB_User->AfterInsert = [this](TDataSet*) { FNeedToSave = true; };
  tblDB_User->AfterPost = [this](TDataSet*) { FNeedToSave = false; };
  tblKiosk = new ksdb::TKSDBTable(this);
  tblKiosk->SetDatabaseName(RavirDatabaseName);
  tblKiosk->SetTableName("Kiosk");
  // Kiosk rows get their stamps here on each post, while the user row is stamped by an explicit
  // call in Save.
  tblKiosk->BeforePost = [](TDataSet* DataSet) { StampCreatedAndModified(DataSet); };
  dsDB_User->SetDataSet(tblDB_User);
  auto* dsKiosk = new TDataSource(this);
  dsKiosk->SetDataSet(tblKiosk);
  dsDB_User->OnStateChange = [this](TPersistent*) { UpdateSaveState(); };
  dsKiosk->OnStateChange = [this](TPersistent*) { UpdateSaveState(); };
  cxPageControl1->SetActivePage(cxTabSheetMain);
  BringToFront();
}

void TFormUser::SetupRecord(int aRecordID, int) {
  // From here until the flag is cleared, the change handlers of the combos return at once. Without
  // it, showing an existing record could put the table in edit state or write to its fields.
  FSettingUpRecord = true;
  TCursorGuard cursor;
  FFormRecordID = aRecordID;
  // The manager's interface for record windows takes the Tag as the record ID. It is 0 for a new
  // record until Save has posted it.
  Tag = aRecordID;
  tblDB_User->Open();
  tblKiosk->Open();
  if (aRecordID != 0) {
    if (!tblDB_User->Locate("User_ID", Variant(aRecordID), {})) {
      FSettingUpRecord = false;
      ShowErrorMessage("Unable to open the User record for this UserID: " + IntToStr(aRecordID));
      return;
    }
    StatusBar->Panels(1)->SetText("Rec " + IntToStr(aRecordID));
  } else {
    // Save reads this flag to hash the password in any case and to skip the rule about the last
    // administrator, as a new row has no earlier account type.
    FNewRecord = true;
    tblDB_User->Append();
    for (const char* f : {"Login_ID", "Password", "Screen_Name", "User_Full_Name"})
      tblDB_User->FieldByName(f)->SetAsString("");
    tblDB_User->FieldByName("Active_Ind")->SetAsString("Yes");
    tblDB_User->FieldByName("Deleted")->SetAsString("No");
    tblDB_User->FieldByName("Account_Type")->SetAsString("Administrator");
    tblDB_User->FieldByName("Email_Separator")->SetAsString("Semicolon");
    tblDB_User->FieldByName("Admin_Access")->SetAsInteger(2);
    tblDB_User->FieldByName("Is_Logged_In")->SetAsBoolean(false);
    tblDB_User->FieldByName("Keep_Activity_Log")->SetAsString("No");
    tblDB_User->FieldByName("Created")->SetAsDateTime(Application->Now());
    tblDB_User->FieldByName("Modified")->SetAsDateTime(Application->Now());
    tblDB_User->FieldByName("Created_By")->SetAsInteger(1);
    tblDB_User->FieldByName("Modified_By")->SetAsInteger(1);
    StatusBar->Panels(1)->SetText("New Record");
  }
  // The password as stored, not as typed. Save compares the field with it to tell whether the user
  // entered a new one.
  FStoredPassword = tblDB_User->FieldByName("Password")->AsString();
  Recaption();
  // Must come before FSettingUpRecord is cleared, or the combo's change handler would start an
  // edit of the row just loaded.
  cxComboBoxAdminAccess->SetItemIndex(tblDB_User->FieldByName("Admin_Access")->AsInteger());
  // Starts the confirmation equal to the password, so a user who changes neither passes the
  // comparison in Save.
  cxTextEditConfirmPassword->SetText(cxDBTextEditPassword->Text());
  FSettingUpRecord = false;
  Show();
}

void TFormUser::CancelAllChanges() {
  // Only a pending edit or insert is thrown away; in browse state nothing happens.
  if (tblDB_User != nullptr && IsEditMode(tblDB_User->State())) tblDB_User->Cancel();
}

void TFormUser::Recaption() {
  const std::string name = tblDB_User->FieldByName("User_Full_Name")->AsString();
  // The caption uses the field and not the edit's text, so it is set at load and again after a
  // save. The manager's "Windows" list is then told to follow.
  SetCaption(name.empty() ? "New record" : "User record for: " + name);
  if (FormManager() != nullptr) FormManager()->UpdateWindowsListCaption(this);
}

void TFormUser::UpdateSaveState() {
  if (tblDB_User == nullptr || tblKiosk == nullptr) return;
  // One indicator serves both tables: it reads "Edit" as long as either has a pending change.
  const bool editing = IsEditMode(tblDB_User->State()) || IsEditMode(tblKiosk->State());
  StatusBar->Panels(0)->SetText(editing ? "Edit" : "Browse");
}

void TFormUser::Refocus(TWindowedControl* Control) {
  if (Control->CanFocus()) Control->SetFocus();
}

// ---- the checks on leaving each edit ------------------------------------------

void TFormUser::cxDBTextEditLoginIDExit(TPersistent*) {
  const std::string name = cxDBTextEditLoginID->Text();
  if (Trim(name).empty()) Refuse("The User Name field cannot be blank.");
  const int32_t other = CheckForDuplicateUserName(name);
  // A hit on the record's own ID is no duplicate: when user 7 leaves the edit unchanged, the query
  // returns 7 and the name is accepted.
  if (other > 0 && other != tblDB_User->FieldByName("User_ID")->AsInteger()) {
    cxDBTextEditLoginID->Clear();
    Refuse("\"" + name + "\" is already being used as a Login Name. \r\nPlease assign a different User Name.");
  }
}

void TFormUser::cxDBTextEditPasswordExit(TPersistent*) {
  const std::string password = cxDBTextEditPassword->Text();
  if (password.empty()) Refuse("The Password field cannot be blank.");
  // The size counts bytes: "abcd" is refused and "abcde" accepted.
  if (password.size() < 5) Refuse("The password must contain at least 5 characters.");
  if (SameText(password, kWeakPassword) &&
      !AskYesNo("Are you SURE you want to use such a weak password that is so easily guessed?"))
    Abort();
}

void TFormUser::cxTextEditConfirmPasswordExit(TPersistent*) {
  if (cxTextEditConfirmPassword->Text().empty()) Refuse("The Confirm Password field cannot be blank.");
  ComparePasswords();
}

void TFormUser::ComparePasswords() {
  // The flag is kept as a member because DoSaveAndClose reads it after the save. A match returns
  // without a message.
  FPasswordsDoNotMatch = cxTextEditConfirmPassword->Text() != cxDBTextEditPassword->Text();
  if (!FPasswordsDoNotMatch) return;
  ShowErrorMessage("The Password and Confirm Password values do not match. Try again.");
  // Not inside the exit of the confirmation edit: the focus moves once that
  // exit is over.
  Application->Post([this, alive = std::make_shared<TComponentRef<TForm>>(this)] {
    // The posted call runs later, when the window may already be freed. The reference clears
    // itself in that case, and the focus is then left alone.
    if (alive->Get() != nullptr) Refocus(cxDBTextEditPassword);
  });
}

void TFormUser::cxDBTextEditScreenNameExit(TPersistent*) {
  if (cxDBTextEditScreenName->Text().empty()) Refuse("The Screen Name field cannot be blank.");
  const std::string name = WithoutAngleBrackets(cxDBTextEditScreenName->Text());
  // Writes the text back only when a bracket was removed, so leaving the edit without a change
  // does not touch it.
  if (name != cxDBTextEditScreenName->Text()) cxDBTextEditScreenName->SetText(name);
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  // The record itself and deleted users are left out, so the screen name of a deleted user can be
  // used again, unlike a login.
  q.SetSQL(std::string("Select * from DB_User where (UPPER(Screen_Name) = :vScreenName) ") +
           "and (User_ID <> :vUserID) and (Deleted = 'No') ");
  q.ParamByName("vScreenName")->SetAsString(UpperCase(name));
  q.ParamByName("vUserID")->SetAsInteger(tblDB_User->FieldByName("User_ID")->AsInteger());
  q.Open();
  if (q.Eof()) return;
  // The yellow stays after the message, until a Save gets as far as resetting the colours.
  cxDBTextEditScreenName->SetColor(clYellow);
  ShowErrorMessage("There is already another User with a Screen Name of " + name +
                   " . You must use a different Screen Name.");
  cxDBTextEditScreenName->Clear();
  Abort();
}

void TFormUser::cxDBTextEditFullNameExit(TPersistent*) {
  const std::string name = cxDBTextEditFullName->Text();
  const std::string advice = "\r\n\r\nPlease enter a proper First Name and Last Name for this user.";
  if (name.empty()) Refuse("The Full Name field cannot be blank." + advice);
  // Has to come before the brackets are stripped: "<NEW USER>" would turn into "NEW USER" and no
  // longer match.
  if (SameText(name, kNewUser)) Refuse("The Full Name field cannot be \"" + name + "\". " + advice);
  const std::string stripped = WithoutAngleBrackets(name);
  if (stripped == name) return;
  cxDBTextEditFullName->SetText(stripped);
  // Catches a name made of brackets and blanks only, such as "<>", which passed the first test for
  // empty.
  if (Trim(stripped).empty()) Refuse("The Full Name field cannot be left blank.");
}

// ---- type, state and access -------------------------------------------------------

void TFormUser::cxPageControl1Change(TPersistent*) {
  lblSecurityNote->SetVisible(cxPageControl1->ActivePage() == cxTabSheetSecurity);
  const std::string type = cxDBComboBoxAccountType->Text();
  // The earlier value is put back below instead of false, so a page change during SetupRecord does
  // not end its quiet phase early.
  const bool settingUp = FSettingUpRecord;
  FSettingUpRecord = true;  // the combo's own change writes nothing here
  if (type == "Administrator") cxComboBoxAdminAccess->SetItemIndex(2);
  if (type == "Kiosk") cxComboBoxAdminAccess->SetItemIndex(0);
  FSettingUpRecord = settingUp;
  cxComboBoxAdminAccess->SetEnabled(type != "Administrator" && type != "Kiosk");
}

void TFormUser::cxComboBoxAdminAccessChange(TPersistent*) {
  if (FSettingUpRecord) return;
  // A field can be written only while the table is in edit or insert state, so a browsing table is
  // switched first.
  if (!IsEditMode(tblDB_User->State())) tblDB_User->Edit();
  tblDB_User->FieldByName("Admin_Access")->SetAsInteger(cxComboBoxAdminAccess->ItemIndex());
}

void TFormUser::cxDBComboBoxAccountTypeChange(TPersistent*) {
  if (FSettingUpRecord) return;
  // Save looks at the last-administrator rule only when this is set, and clears it after a
  // successful save.
  FAccountTypeChanged = true;
  const std::string type = cxDBComboBoxAccountType->Text();
  cxComboBoxAdminAccess->SetEnabled(type != "Administrator");
  lblAdminAccess->SetEnabled(type != "Administrator");
  if (type == "Kiosk") {
    if (!IsEditMode(tblDB_User->State())) tblDB_User->Edit();
    tblDB_User->FieldByName("Admin_Access")->SetAsInteger(0);
    cxComboBoxAdminAccess->SetEnabled(false);
  }
}

void TFormUser::cxDBComboBoxActiveChange(TPersistent*) {
  if (FSettingUpRecord) return;
  // Guards the last active administrator: with a count of 1, a change to "No" is answered with a
  // message and the combo is set back. With 2 it goes through.
  if (cxDBComboBoxActive->Text() == "No" && tblDB_User->FieldByName("Account_Type")->AsString() == "Administrator" &&
      GetActiveAdministratorCount() == 1) {
    ShowInformationMessage("You are not allowed to set the User record for " +
                           tblDB_User->FieldByName("User_Full_Name")->AsString() +
                           " to inactive since it is the only active Administrator Account remaining.");
    cxDBComboBoxActive->SetItemIndex(1);
    cxDBComboBoxActive->PostEditValue();
  }
  // Read again, because the block above may have just changed the combo.
  const bool inactive = cxDBComboBoxActive->Text() == "No";
  cxDBDateEditInactiveDate->SetEnabled(inactive);
  if (!IsEditMode(tblDB_User->State())) tblDB_User->Edit();
  TField* date = tblDB_User->FieldByName("Inactive_Date");
  if (inactive) {
    // A date already present is kept, so only a user without one gets the current time. Making the
    // user active again removes the date.
    if (date->IsNull()) date->SetAsDateTime(Application->Now());
  } else {
    date->Clear();
  }
}

// ---- saving -------------------------------------------------------------------

bool TFormUser::PlaceholderCheck() {
  // Cleared first and set only in the last branch. The chain stops at the first fault, so the user
  // sees one message at a time.
  FPlaceholderCheckPassed = false;
  const std::string login = cxDBTextEditLoginID->Text();
  const std::string password = cxDBTextEditPassword->Text();
  if (SameText(login, kPlaceholder)) {
    ShowErrorMessage("You cannot keep the Login ID of \"" + login + "\"");
  } else if (SameText(password, kPlaceholder)) {
    ShowErrorMessage("You cannot keep the Password of \"" + password + "\"");
  } else if (SameText(cxDBTextEditScreenName->Text(), kNewUser) || SameText(cxDBTextEditFullName->Text(), kNewUser)) {
    ShowErrorMessage("You must customize this User record by changing the Screen Name and Full Name");
  } else {
    FPlaceholderCheckPassed = true;
  }
  return FPlaceholderCheckPassed;
}

bool TFormUser::Save() {
  TCursorGuard cursor;
  // Cleared at the start so that each early return below counts as a failed save for
  // DoSaveAndClose.
  FSavePassed = false;
  // Text still sitting in the edits has to reach the fields before the checks, which read partly
  // the edits and partly the fields.
  for (TDBEdit* e : {cxDBTextEditLoginID, cxDBTextEditPassword, cxDBTextEditFullName}) e->PostEditValue();
  PostComponentEditValues();
  TField* type = tblDB_User->FieldByName("Account_Type");
  // Compares the type the row had with the new one. With one active administrator left, a change
  // from "Administrator" to "User" is turned back and the save goes on; with two it stands.
  if (FAccountTypeChanged && !FNewRecord && GetActiveAdministratorCount() == 1 &&
      type->OldValue().AsString() == "Administrator" && type->AsString() != "Administrator") {
    type->SetAsString("Administrator");
    tblDB_User->FieldByName("Admin_Access")->SetAsInteger(2);
    ShowInformationMessage("The Account Type for " + tblDB_User->FieldByName("User_Full_Name")->AsString() +
                           " was changed back to 'Administrator' since it is the only active Administrator Account "
                           "remaining.");
  }
  if (!PlaceholderCheck()) return false;
  FPasswordsDoNotMatch = cxTextEditConfirmPassword->Text() != cxDBTextEditPassword->Text();
  if (FPasswordsDoNotMatch) {
    ComparePasswords();
    return false;
  }
  // Removes the yellow of an earlier attempt, so only the edit that fails now is marked.
  for (TDBEdit* e : {cxDBTextEditLoginID, cxDBTextEditPassword, cxDBTextEditScreenName, cxDBTextEditFullName})
    e->SetColor(clWindow);
  struct TRequired {
    const char* Field;
    TDBEdit* Edit;
    const char* Text;
  };
  const TRequired required[] = {
      {"Login_ID", cxDBTextEditLoginID, "The User Name field cannot be left blank."},
      {"Password", cxDBTextEditPassword, "The Password field cannot be left blank."},
      {"Screen_Name", cxDBTextEditScreenName, "The Screen Name field cannot be left blank."},
      {"User_Full_Name", cxDBTextEditFullName, "The Full Name field cannot be left blank."},
  };
  // Tests the field values with blanks trimmed, and stops at the first empty one, in the order of
  // the table above.
  for (const TRequired& r : required) {
    if (!Trim(tblDB_User->FieldByName(r.Field)->AsString()).empty()) continue;
    r.Edit->SetColor(clYellow);
    ShowErrorMessage(r.Text);
    Refocus(r.Edit);
    return false;
  }
  // Without a pending change the user row is not posted, but the Kiosk row and the user list below
  // are still brought up to date.
  if (IsEditMode(tblDB_User->State())) {
    tblDB_User->FieldByName("Admin_Access")->SetAsInteger(AccessLevelOf(type->AsString()));
    StampCreatedAndModified(tblDB_User);
    TField* password = tblDB_User->FieldByName("Password");
    // An untouched password is already in its stored form, and converting it again would store
    // something the user's password no longer matches. So only a new record or a changed value
    // goes through PasswordHashForm.
    if (password->AsString() != FStoredPassword || FNewRecord) password->SetAsString(PasswordHashForm(password->AsString()));
    tblDB_User->Post();
    // The new baseline: a second Save in the same window then sees the password as unchanged.
    FStoredPassword = password->AsString();
    // Read after the post for the ID of the stored row. The Kiosk lookup below and the window's
    // Tag depend on it.
    FFormRecordID = tblDB_User->FieldByName("User_ID")->AsInteger();
    Tag = FFormRecordID;
    FNewRecord = false;
    // The confirmation follows the stored form, so an untouched password
    // still matches.
    cxTextEditConfirmPassword->SetText(cxDBTextEditPassword->Text());
  }
  Recaption();
  // While the session still runs under the screen name "New User", the record just saved becomes
  // the current user.
  if (CurrentUserScreenName() == "New User")
    SetCurrentUser(FFormRecordID, tblDB_User->FieldByName("Screen_Name")->AsString(),
                   tblDB_User->FieldByName("User_Full_Name")->AsString(), type->AsString(),
                   tblDB_User->FieldByName("Admin_Access")->AsInteger());
  // Four cases follow: a Kiosk account without a row gets one with default settings, another type
  // with a leftover row loses it, and the other two need nothing. It must run after the post, as
  // the row is tied to the user by User_ID.
  const bool hasKiosk = tblKiosk->Locate("User_ID", Variant(FFormRecordID), {});
  if (type->AsString() != "Kiosk" && hasKiosk) {
    ShowInformationMessage(
        "The Account Type for this user was formerly \"Kiosk\", and thus there was a corresponding record in the "
        "Kiosk table. This Kiosk record is no longer needed and will now be deleted. \r\n\r\nNote: Since the Account "
        "Type is no longer \"Kiosk\", the word \"Kiosk\" should not be used in the User Name, Screen Name, or Full "
        "User Name fields.");
    tblKiosk->Delete();
  } else if (type->AsString() == "Kiosk" && !hasKiosk) {
    tblKiosk->Append();
    tblKiosk->FieldByName("User_ID")->SetAsInteger(FFormRecordID);
    tblKiosk->FieldByName("Reset_Interval")->SetAsInteger(30);
    tblKiosk->FieldByName("AllowPrinting")->SetAsBoolean(true);
    tblKiosk->FieldByName("Default_Label_Count")->SetAsInteger(1);
    tblKiosk->FieldByName("Instructions")
        ->SetAsString("Use this field to display instructions and/or announcements at the top of the screen");
    tblKiosk->Post();
  }
  FNeedToSave = false;
  FAccountTypeChanged = false;
  if (FormManager() != nullptr) FormManager()->RefreshUserList();
  FSavePassed = true;
  return true;
}

void TFormUser::DoSaveAndClose() {
  Save();
  // A successful Save has left edit state, so FormCloseQuery finds nothing pending and does not
  // ask again.
  if (FPlaceholderCheckPassed && !FPasswordsDoNotMatch && FSavePassed) {
    Close();
    if (FormManager() != nullptr) FormManager()->RefreshUserList();
  } else {
    ShowInformationMessage("Please resolve invalid values before closing the form.");
  }
}

void TFormUser::DoDelete() {
  // The deletion itself belongs to the main window's services. While none are registered, the user
  // gets a message and the record stays.
  if (IMainWindowServices* main = MainWindowServices()) {
    main->DeleteUser(FFormRecordID, true);
  } else {
    ShowInformationMessage("Deleting a user account is not available in this version.");
  }
}

void TFormUser::FormCloseQuery(TPersistent*, bool& CanClose) {
  // The tables go with the window.
  if (!IsEditMode(tblDB_User->State())) return;
  if (AskYesNo("Save changes made to this user record?")) {
    // A failed check or save refuses the close and keeps the window open with its edits. Answering
    // no drops the changes and leaves CanClose as it was passed in.
    CanClose = PlaceholderCheck() && Save();
  } else {
    tblDB_User->Cancel();
  }
}

}  // namespace ks
