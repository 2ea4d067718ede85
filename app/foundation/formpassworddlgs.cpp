#include "app/foundation/formpassworddlgs.h"

#include "app/foundation/messages.h"
#include "app/foundation/password_checks.h"
#include "app/foundation/passwords.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The account's row of the dialog's table, or false.
bool LocateUser(ksdb::TKSDBTable& Users, int32_t UserID) {
  // Moves the table's cursor, and the edits that follow rely on it staying on the row found.
  if (!Users.Active()) Users.Open();
  return Users.Locate("User_ID", Variant(UserID), {});
}

const char* const kPlaceholder = NewAdminPlaceholderLogin;
const char* const kPlaceholderName = "<New User>";

}  // namespace

bool PurgedAccountNeedsCompleting() {
  TRavirQuery purged("select DataPurged from Administration");
  ksdb::TKSDBQuery& p = purged.Open();
  if (p.Eof() || !p.Fields().Fields(0)->AsBoolean()) return false;
  TRavirQuery account("select Login_ID from DB_User where User_ID = :vID");
  account.Int("vID", 100);
  ksdb::TKSDBQuery& q = account.Open();
  return !q.Eof() && q.Fields().Fields(0)->AsString() == kPlaceholder;
}

// ---- TFormChangePasswordDlg

// A refused password keeps the focus: the exit raises the silent abort.
void TFormChangePasswordDlg::editPasswordExit(TPersistent*) {
  if (editPassword->Text().empty()) return;  // OK refuses it; leaving for Cancel stays possible
  if (!CheckNewPassword(editPassword->Text())) throw EAbort();
}

void TFormChangePasswordDlg::btnOKClick(TPersistent*) {
  const bool found = LocateUser(*tblDB_User, CurrentUserID());
  // The row is tested first, so the password field is not read from another user's row. A missing
  // row and a wrong password give the same message.
  if (!found || !VerifyPassword(tblDB_User->FieldByName("Password")->AsString(), EditCurrentPassword->Text())) {
    ShowErrorMessage("The \"Current Password\" you entered is not valid.");
    EditCurrentPassword->SetFocus();
    return;
  }
  if (editPassword->Text() != editConfirmPassword->Text()) {
    ShowErrorMessage("The two passwords do not match. Please try again.");
    editPassword->SetFocus();
    editPassword->SelectAll();
    return;
  }
  // Needed besides the check on leaving the field, which lets an empty text pass: two empty fields
  // match each other and are stopped only here.
  if (editPassword->Text().size() < MinPasswordLength) {
    ShowErrorMessage(TooShortPasswordMessage);
    editPassword->SetFocus();
    editPassword->SelectAll();
    return;
  }
  // Still on the row LocateUser found above, which is why the search comes first.
  tblDB_User->Edit();
  tblDB_User->FieldByName("Password")->SetAsString(PasswordHashForm(editPassword->Text()));
  tblDB_User->Post();
  ShowInformationMessage("Your password has been changed.");
  SetModalResult(mrOk);
}

void TFormChangePasswordDlg::btnCancelClick(TPersistent*) {
  ShowInformationMessage("You canceled this operation, so no changes have been made to your password.");
  SetModalResult(mrCancel);
}

void TFormChangePasswordDlg::FormClose(TPersistent*, TCloseAction& Action) {
  tblDB_User->Close();
  Action = TCloseAction::caFree;
}

// ---- TFormNewAdminUserDlg

void TFormNewAdminUserDlg::Created() {
  // The result steers the whole dialog: when it is false, OK only cancels and closing is not held
  // back.
  FAccountFound = LocateUser(*tblDB_User, 100);
  if (FAccountFound) return;
  ShowErrorMessage("Unable to locate record for User ID 100. Please contact tech support");
  // The edits would show, and OK would overwrite, whichever account is
  // current instead.
  tblDB_User->Close();
}

// Reports the first failing check only and puts the focus on its field, so the order matters:
// missing entries come before kept placeholders. With all fields filled and the name left as
// "qjv", the User Name message appears. For the last check the focus goes to the Screen Name if
// that is still the placeholder, else to the Full Name.
bool TFormNewAdminUserDlg::ChecksPass() {
  struct TCheck {
    bool fails;
    const char* message;
    TWindowedControl* field;
  };
  const std::string name = cxDBTextEditLoginID->Text(), password = editPassword->Text();
  const std::string screen = cxDBTextEditScreenName->Text(), full = cxDBTextEditFullName->Text();
  const TCheck checks[] = {
      {name.empty(), "You must enter a User Name", cxDBTextEditLoginID},
      {password.size() < MinPasswordLength, "You must enter a Password of at least five characters", editPassword},
      {screen.empty(), "You must enter a Screen Name", cxDBTextEditScreenName},
      {full.empty(), "You must enter the user's Full Name ", cxDBTextEditFullName},
      {name == kPlaceholder, "You cannot keep the User Name of \"qjv\"", cxDBTextEditLoginID},
      {password == kPlaceholder, "You cannot keep the Password of \"qjv\"", editPassword},
      {screen == kPlaceholderName || full == kPlaceholderName, "You must change the Screen Name and Full Name",
       screen == kPlaceholderName ? cxDBTextEditScreenName : cxDBTextEditFullName},
  };
  for (const TCheck& c : checks) {
    if (!c.fails) continue;
    ShowErrorMessage(c.message);
    c.field->SetFocus();
    return false;
  }
  return true;
}

void TFormNewAdminUserDlg::editPasswordExit(TPersistent*) {
  // An empty field may be left; ChecksPass refuses it on OK.
  if (editPassword->Text().empty()) return;
  if (!CheckNewPassword(editPassword->Text())) throw EAbort();
}

void TFormNewAdminUserDlg::btnOKClick(TPersistent*) {
  if (!FAccountFound) {
    SetModalResult(mrCancel);
    return;
  }
  if (!ChecksPass()) return;
  ksdb::TKSDBTable& users = *tblDB_User;
  // Typing in the bound edits may already have put the table in edit state, so Edit is called only
  // when needed.
  if (users.State() != dsEdit) users.Edit();
  // Moves text still held by the three edits into the row before it is posted; the password edit
  // is read directly instead.
  cxDBTextEditLoginID->PostEditValue();
  cxDBTextEditScreenName->PostEditValue();
  cxDBTextEditFullName->PostEditValue();
  const TDateTime now = Application->Now();
  users.FieldByName("Active_Ind")->SetAsString("Yes");
  users.FieldByName("Deleted")->SetAsString("No");
  users.FieldByName("Account_Type")->SetAsString("Administrator");
  users.FieldByName("Admin_Access")->SetAsInteger(2);
  users.FieldByName("Keep_Activity_Log")->SetAsString("No");
  users.FieldByName("Email_Separator")->SetAsString("Semicolon");
  users.FieldByName("Created")->SetAsDateTime(now);
  users.FieldByName("Modified")->SetAsDateTime(now);
  users.FieldByName("Created_By")->SetAsInteger(1);
  users.FieldByName("Modified_By")->SetAsInteger(1);
  users.FieldByName("Password")->SetAsString(PasswordHashForm(editPassword->Text()));
  users.Post();
  // Set before the modal result, so FormCloseQuery lets the dialog go without running the checks
  // again.
  FSaved = true;
  SetModalResult(mrOk);
}

// Holds the dialog open while the entries are incomplete. ChecksPass has then already shown the
// particular message, and this one explains why closing is refused.
void TFormNewAdminUserDlg::FormCloseQuery(TPersistent*, bool& CanClose) {
  if (FSaved || !FAccountFound) return;
  if (!ChecksPass()) {
    ShowErrorMessage(std::string("You must complete this New User account setup or you will not be able to ") +
                     LineBreak + "log back into the database.");
    CanClose = false;
  }
}

void TFormNewAdminUserDlg::FormClose(TPersistent*, TCloseAction& Action) {
  // Drops changes that were not posted, so only OK alters the account.
  if (tblDB_User->State() == dsEdit) tblDB_User->Cancel();
  tblDB_User->Close();
  Action = TCloseAction::caFree;
}

}  // namespace ks
