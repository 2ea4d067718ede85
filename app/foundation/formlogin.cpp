#include "app/foundation/formlogin.h"

#include <cstdio>

#include "app/foundation/app_settings.h"
#include "app/foundation/browse_folder.h"
#include "app/foundation/component_classes.h"
#include "app/foundation/data_files.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/formpassworddlgs.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/messages.h"
#include "app/foundation/passwords.h"
#include "app/foundation/session_state.h"
#include "app/foundation/version.h"
#include "engine/access/database.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// The engine error that PopulateListOfSecondaryDbNames passes over in silence; it shows the other
// engine errors.
constexpr uint16_t kTableMissing = 11010;
// Counted with size(), so in bytes: a path of 100 is accepted, one of 101 is refused.
constexpr size_t kMaxDataPathLength = 100;
// The window height that LabelLocalDataPathClick sets when it brings the TEMP folder label into
// view.
constexpr int kTempLabelHeight = 506;

// The trailing blanks keep the title apart from the countdown text that Timer1Timer appends.
const char* const kCaption = "Welcome. Please log in.       ";
const char* const kInvalidLogin = "Invalid User Name or Password.";
const char* const kExpired = "Your login privileges have expired. Please contact your System Administrator";
const char* const kMaintenanceRefusal =
    "The Keystead Database is not available right now because your administrator is performing one or more "
    "maintenance operations. Please wait a few minutes and then try logging in again.";
const char* const kCheckoutWarning =
    "The Check-out/Check-in procedure uses timestamp values and will not synchronize records from a Secondary "
    "Database when their timestamp is less than the timestamp of related records in the Primary Database.";

IMainWindowServices& Main() {
  // Without a main window (tools) the seam's defaults do nothing.
  static IMainWindowServices* none = nullptr;
  // Asked again on each call, so a main window registered later takes over from the stand-by
  // object.
  if (IMainWindowServices* main = MainWindowServices()) return *main;
  struct TNone : IMainWindowServices {
    bool MainWindowVisible() override { return false; }
    void SetStatusBar() override {}
    std::string fsGetTempPath() override { return {}; }
    std::string LocaleCode() override { return {}; }
    int DataDialogModalResult() override { return 0; }
    void SetDataDialogModalResult(int) override {}
    void SetNeedToUpdateAdminDataPath(bool) override {}
    void RestoreFromBackup() override {}
    void TerminateProgram() override {}
  };
  // Created once, on the first call that finds no main window, and kept for the rest of the run,
  // so the returned reference stays valid.
  if (none == nullptr) none = new TNone;
  return *none;
}

// Gives the administration table, opened if needed. Callers read the current row straight away,
// and DM1() must already exist, as it is not tested here.
ksdb::TKSDBTable& Administration() {
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) admin.Open();
  return admin;
}

// Refresh is kept for a table that is already open; a closed one reads current data by being
// opened.
void RefreshOrOpen(ksdb::TKSDBTable& Table) {
  if (Table.Active()) Table.Refresh();
  else Table.Open();
}

// The version of the running program file, else the one this code was
// built with.
void TakeProgramVersion() {
  // Without an Application object the text is empty, the conversion below fails and the built-in
  // version is used.
  std::string text = Application != nullptr ? GetFileVersionString(Application->ExeName) : std::string();
  std::string digits;
  for (char c : text) {
    if (c != '.') digits += c;
  }
  // The numeric version is the text without its dots: "7.2.10" gives "7210" and so 7210. Parts are
  // not padded, so "7.21.0" gives the same number.
  int32_t numeric = 0;
  // Fails on empty text, on characters other than dots and digits such as letters, and on a number
  // too large for 32 bits; text and number are then both taken from ProgramVersion() so that they
  // still agree.
  if (!TryStrToInt(digits, numeric)) {
    text = ProgramVersion();
    digits.clear();
    for (char c : text) {
      if (c != '.') digits += c;
    }
    // Throws if the built-in version is not numeric either, as there is nothing further to fall
    // back on.
    numeric = StrToInt(digits);
  }
  SetVersion(text, numeric);
}

}  // namespace

TFormLogin::TFormLogin(TComponent* Owner) : TFormLoginLayout(Owner) {
  RegisterProgramComponentClasses();
}

// Prefers the folder the database component really uses over the session's data path. Trailing
// slashes are cut, so "/data/club//" becomes "/data/club", while a lone "/" is kept by the size
// test. The DataPath() fallback is returned as it stands.
std::string TFormLogin::DatabaseFolder() const {
  if (DM0() != nullptr && !DM0()->KSDBDatabase1->Directory().empty()) {
    std::string folder = DM0()->KSDBDatabase1->Directory();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return DataPath();
}

void TFormLogin::Created() {
  FNumberOfTimerLoops = 0;
  // Stopped while the dialog is up; FormClose starts it again, so the two calls must stay paired.
  Main().SetMinuteTimerEnabled(false);
  Timer1->SetEnabled(true);
  cxLabelDateTimeWarning1->Hide();
  cxLabelDateTimeWarning2->Hide();

  // Must come before lblVersion is filled, since Version() returns what this call stores.
  TakeProgramVersion();
  SetExePath(RunningProgramFolder());
  lblVersion->SetCaption("Version: " + Version());
  cxLabelTempPath->SetCaption("Temp: " + TempPath());
  cxLabelClubsCheckedOut->SetCaption("");

  PopulateMRUList();

  // A photo file in the data folder takes precedence; without one, the image is bound to the
  // Login_Graphic field of the administration table. The file is tested first so that the table is
  // not opened when it is absent.
  if (DataFileExists(DatabaseFolder(), "Login_Photo.dat")) {
    if (!tblLogin_Photo->Active()) tblLogin_Photo->Open();
    cxDBImage1->SetDataField("Image");
    cxDBImage1->SetDataSource(dsLogin_Photo);
  } else {
    cxDBImage1->SetDataField("Login_Graphic");
    cxDBImage1->SetDataSource(DM1()->dsAdministration);
  }

  ksdb::TKSDBTable& admin = Administration();
  cxLabelChurchName->SetCaption(admin.FieldByName("Church_Name")->AsString());
  // The hint names the sample data's demonstration account; it comes from
  // the folder itself, so a folder without the row shows none.
  cxLabelDemo->Hide();
  // The hint needs both conditions: the first-login flag still set and the data not yet purged.
  if (admin.FieldByName("FirstTimeLogin")->AsBoolean() && !admin.FieldByName("DataPurged")->AsBoolean()) {
    Query1->Close();
    Query1->SetSQL("select Text_Value from Report_Text where Text_Name = 'Login_Hint'");
    Query1->Open();
    if (!Query1->Eof()) ShowHint(Query1->FieldByName("Text_Value")->AsString());
    Query1->Close();
  }

  // Reads the same administration row again and also stores the primary or secondary role for the
  // session.
  ShowDatabaseRole();
  Main().SetSkin("Native");
}

void TFormLogin::ShowHint(const std::string& aText) {
  cxLabelDemo->SetCaption(aText);
  cxLabelDemo->Show();
}

void TFormLogin::FormShow(TPersistent*) {
  if (StartCheckOnly()) {
    std::fputs("Keystead Database: the login window is shown.\n", stdout);
    std::fflush(stdout);
    Application->Post([this] { SetModalResult(mrCancel); });
    return;
  }
  CheckComputerClock();
  // A purge that ended before its new administrator account was completed
  // (the program was stopped): the account is completed first, as the
  // purge would have had it.
  if (PurgedAccountNeedsCompleting()) ShowModalAndFree(MakeForm<TFormNewAdminUserDlg>(this));
}

// Compares the computer's clock with the latest logout in DB_User. With a last logout at 18:00, a
// clock at 17:30 brings up the warning in place of the picture, while 18:00 exactly passes. It is
// run again when the data folder edit is left, because another folder has its own logouts.
void TFormLogin::CheckComputerClock() {
  Query1->Close();
  Query1->SetSQL("select * from DB_User order by Last_Logout ");
  Query1->Open();
  TDateTime lastLogout = 0;
  bool haveLogout = false;
  if (Query1->RecordCount() > 0) {
    // Ascending order puts the latest logout in the last row, so only that row is read. If its
    // field is null, no logout is taken as known and no warning is given.
    Query1->Last();
    TField* field = Query1->FieldByName("Last_Logout");
    haveLogout = !field->IsNull();
    if (haveLogout) lastLogout = field->AsDateTime();
  }
  Query1->Close();
  const TDateTime now = Application->Now();
  if (!haveLogout || now >= lastLogout) {
    cxLabelDateTimeWarning1->Hide();
    cxLabelDateTimeWarning2->Hide();
    cxDBImage1->Show();
    return;
  }
  cxLabelDateTimeWarning1->SetCaption(
      "WARNING! Check the computer's Date and Time.      (The current Date/Time of this computer is: " +
      DateTimeToStr(now) + "  which is less than the last logout at: " + DateTimeToStr(lastLogout) + ").   " +
      "The date and time must be accurate to ensure data integrity.  ");
  // The text about record timestamps is set only while check-out keys are in use, as it concerns
  // the synchronizing of checked-out records.
  if (GetNumberOfCheckoutKeysInUse() > 0) cxLabelDateTimeWarning2->SetCaption(kCheckoutWarning);
  cxLabelDateTimeWarning1->Show();
  cxLabelDateTimeWarning2->Show();
  cxDBImage1->Hide();
}

void TFormLogin::ShowDatabaseRole() {
  const std::string checkedOut = Main().GetStringOfCheckedOutClubs(RavirDatabaseName);
  ksdb::TKSDBTable& admin = Administration();
  const bool primary = admin.FieldByName("IsPrimary")->AsBoolean();
  // Kept in the session as well, so this method must run after a folder change and not only at
  // start.
  SetIsPrimaryDatabase(primary);
  if (primary) {
    cxLabelIsPrimary->SetCaption(" Primary Database");
    cxImagePrimaryDatabase->Show();
    cxImageSecondaryDatabase->Hide();
    // An empty list means nothing is checked out of a primary database, so the label is blank; for
    // a secondary database it means that no club may be edited, which the other branch says in
    // words.
    cxLabelClubsCheckedOut->SetCaption(checkedOut.empty() ? "" : "Checked out: ");
  } else {
    cxLabelIsPrimary->SetCaption(" Secondary Database");
    cxImagePrimaryDatabase->Hide();
    cxImageSecondaryDatabase->Show();
    cxLabelClubsCheckedOut->SetCaption(checkedOut.empty() ? "(All clubs are locked)" : "For:  ");
  }
  PopulateListOfSecondaryDbNames(checkedOut);
}

// Fills the list in one of two ways, by Checkout_Basis: for "Club Names" one line per
// Club_Checkout row with a positive key, otherwise a single line with the starting letters it was
// given, or none if they are blank.
void TFormLogin::PopulateListOfSecondaryDbNames(const std::string& aCheckedOut) {
  if (DM1() == nullptr) return;
  // Cleared before anything can fail, so names from a previous folder do not remain.
  cxListBoxSecondaryDbNames->Clear();
  try {
    if (Administration().FieldByName("Checkout_Basis")->AsString() != "Club Names") {
      if (!Trim(aCheckedOut).empty()) cxListBoxSecondaryDbNames->Items.Add("Household names starting with: " + aCheckedOut);
      return;
    }
    Query1->Close();
    Query1->SetSQL("select SecondaryDb_Name from Club_Checkout where Checkout_Key > 0");
    Query1->Open();
    for (Query1->First(); !Query1->Eof(); Query1->Next()) {
      cxListBoxSecondaryDbNames->Items.Add("- " + Query1->FieldByName("SecondaryDb_Name")->AsString());
    }
    Query1->Close();
  } catch (const ksdb::EKSDBEngineError& e) {
    // A data folder without the check-out table is an accepted case and leaves the list empty.
    if (e.ErrorCode() != kTableMissing) ShowErrorMessage(std::string("FormMain.PopulateListOfSecondaryDbNames: ") + e.what());
  } catch (const std::exception&) {
    // A list that cannot be filled stays as far as it got.
  }
}

void TFormLogin::UpdateLoginButton() {
  // Tests the raw text, so a field holding only blanks counts as filled. The button is a
  // convenience; the account itself is checked in btnOKClick.
  btnOK->SetEnabled(!editPassword->Text().empty() && !editUserName->Text().empty());
}

void TFormLogin::editUserNameExit(TPersistent*) { UpdateLoginButton(); }
void TFormLogin::editPasswordExit(TPersistent*) { UpdateLoginButton(); }
void TFormLogin::editPasswordKeyUp(TPersistent*, TKey&, TShiftState) { UpdateLoginButton(); }
void TFormLogin::editChange(TPersistent*) { UpdateLoginButton(); }

TLoginAccount TFormLogin::FindAccount() {
  // Callers must test Count before using the other values: only exactly 1 identifies an account,
  // and both no match and several matches are refused.
  return FindLoginAccount(*Query1, editUserName->Text(), editPassword->Text());
}

void TFormLogin::btnOKClick(TPersistent*) {
  TCursorGuard hourglass;
  ksdb::TKSDBTable& admin = Administration();
  // Tested before the account is looked up, so maintenance mode turns away administrators here
  // too. Both tables are closed before the logout and the request to end the program.
  if (admin.FieldByName("InMaintenanceMode")->AsBoolean()) {
    DM1()->tblDB_User->Close();
    admin.Close();
    ShowWarningMessage(kMaintenanceRefusal);
    Main().LogoutUser();
    Main().SetOkToRunUpdates(false);
    Main().SetApplicationIsTerminating(true);
    return;
  }
  Main().SetChurchName(admin.FieldByName("Church_Name")->AsString());
  Main().SetClubName(admin.FieldByName("Club_Name")->AsString());

  const TLoginAccount account = FindAccount();
  SetCurrentUser(account.UserID, CurrentUserScreenName(), CurrentUserFullName(), CurrentAccountType(),
                 CurrentAdminAccess());
  if (account.Count != 1) {
    ShowErrorMessage(kInvalidLogin);
    // The password is typed again (and "Log In" waits for it).
    editPassword->SetText("");
    UpdateLoginButton();
    editPassword->SetFocus();
    return;
  }
  // Only the exact text "No" refuses the account; an empty or other value lets it through.
  if (account.ActiveInd == "No") {
    ShowWarningMessage(kExpired);
    editUserName->SetFocus();
    return;
  }

  ksdb::TKSDBTable& users = *DM1()->tblDB_User;
  if (!users.Active()) users.Open();
  // The flag was read by FindAccount. Answering No leaves the dialog open with no login recorded;
  // Yes logs the account out first and then carries on as for a normal login.
  if (account.IsLoggedIn) {
    const std::string question =
        std::string("You are already logged in to the Keystead Database and should not log in again. ") +
        "The program may still be running, minimized on the task bar." + LineBreak + LineBreak +
        "There are two possibilities:" + LineBreak + LineBreak +
        "1. The database only believes you are logged in because the program was not exited properly. In this "
        "case answer Yes to reset your account and finish logging in." +
        LineBreak + LineBreak +
        "2. Someone else is logged in with your account. In this case answer No to avoid data corruption, and ask "
        "your administrator for a separate account for each person: the database keeps each user's preferences "
        "and stamps every record created or modified with the user." +
        LineBreak + LineBreak + "Do you want to reset your account and continue with logging in?";
    if (!AskYesNo(question, TMsgDlgType::Warning)) return;
    Main().LogoutUser();
    // Brings in what the logout changed before the table is edited further down.
    users.Refresh();
  }

  // From here on all checks are passed, and the session takes the account's name, type and access
  // level.
  SetCurrentUser(account.UserID, account.ScreenName, account.FullName, account.AccountType, account.AdminAccess);

  Query1->Close();
  Query1->SetSQL("Update DB_User set Last_Login = :vNow where User_ID = :vUser_ID");
  Query1->ParamByName("vNow")->SetAsDateTime(Application->Now());
  Query1->ParamByName("vUser_ID")->SetAsInteger(account.UserID);
  Query1->ExecSQL();
  // A password still stored as typed is replaced by its hash form now that
  // the typed text is known to be right.
  if (!IsPasswordHashForm(account.StoredPassword)) {
    Query1->SetSQL("update DB_User set Password = :vPassword where User_ID = :vUser_ID");
    Query1->ParamByName("vPassword")->SetAsString(PasswordHashForm(editPassword->Text()));
    Query1->ParamByName("vUser_ID")->SetAsInteger(account.UserID);
    Query1->ExecSQL();
  }
  // Query1 has just written to the same table, so the rows are read again before one of them is
  // edited.
  users.Refresh();
  if (users.Locate("User_ID", Variant(account.UserID), {})) {
    users.Edit();
    users.FieldByName("Is_Logged_In")->SetAsBoolean(true);
    users.Post();
  }
  Main().LogMyComputerName();
  // Located again instead of relying on the cursor still being on this row after the call above.
  // Reset_By is emptied because the account is now in use again.
  if (users.Locate("User_ID", Variant(account.UserID), {})) {
    users.Edit();
    users.FieldByName("Reset_By")->SetAsString("");
    users.Post();
  }

  // Posts only when an edit or insert is pending, since Post needs a table in one of those states.
  if (tblLogin_Photo->Active() && (tblLogin_Photo->State() == dsEdit || tblLogin_Photo->State() == dsInsert)) {
    tblLogin_Photo->Post();
  }
  if (admin.Active() && admin.State() == dsEdit) admin.Post();

  Main().SetSwitchUserWasInvoked(false);
  SetModalResult(mrOk);

  // At most one flag is set, because ChooseUtility sets them from menu items that exclude each
  // other. A user who is not an administrator gets the message but stays logged in.
  if (FNeedToOpenTheRestoreUtility || FNeedToOpenTheRepairUtility) {
    // Restoring replaces the whole database: only an administrator may.
    if (account.AccountType != "Administrator") {
      ShowErrorMessage("Only an Administrator can open the Database RESTORE or REPAIR utility.");
    } else if (FNeedToOpenTheRestoreUtility) {
      Main().RestoreFromBackup();
    } else {
      Main().RunRepair();
    }
  }
  // Set on each login, to false as well, so a kiosk login does not carry over to the next user.
  Main().SetNeedToInvokeKioskMode(account.AccountType == "Kiosk");
}

// Works without a login: the name and password in the edit fields are checked here through
// FindAccount, in the order count, active, account type. The dialog stays open afterwards, and the
// user can log in normally.
void TFormLogin::pmnuLogOffAllUsersClick(TPersistent*) {
  if (editUserName->Text().empty() || editPassword->Text().empty()) {
    ShowErrorMessage(
        "You must enter a valid admin user name and password before you can use this utility to log off all users "
        "and reset your account.");
    return;
  }
  // Done before the account is checked, so updates stay off even when the request is refused.
  Main().SetOkToRunUpdates(false);
  const TLoginAccount account = FindAccount();
  if (account.Count != 1) {
    ShowErrorMessage(kInvalidLogin);
    editUserName->SetFocus();
    return;
  }
  if (account.ActiveInd == "No") {
    ShowErrorMessage(kExpired);
    return;
  }
  // The account's type is checked before it becomes the session's user.
  if (account.AccountType != "Administrator") {
    ShowErrorMessage(
        "You do not have sufficient privileges to use this utility. Please enter the name and password of an KSdb "
        "Administrator account in order to log off all users and reset your account.");
    editUserName->SetFocus();
    return;
  }
  SetCurrentUser(account.UserID, account.ScreenName, account.FullName, account.AccountType, account.AdminAccess);
  ShowHint("All users accounts will be reset.");
  // The success message depends on the returned value; when it is false, only the hint set above
  // remains.
  if (Main().LogOffAllUsers(true)) ShowInformationMessage("All user accounts have been reset.");
}

// Makes the two menu items act as a choice of one or none. With Restore checked, a click on Repair
// unchecks Restore and checks Repair; a second click on Repair unchecks both and hides the hint.
// btnOKClick acts on the flags after the login.
void TFormLogin::ChooseUtility(TMenuItem* aItem) {
  const bool checked = !aItem->Checked();
  const bool restore = aItem == mnuRestore;
  mnuRestore->SetChecked(restore && checked);
  mnuRepair->SetChecked(!restore && checked);
  FNeedToOpenTheRestoreUtility = mnuRestore->Checked();
  FNeedToOpenTheRepairUtility = mnuRepair->Checked();
  if (checked) {
    ShowHint(restore ? "The Restore utility will open after logging in." : "The Repair utility will open after logging in.");
  } else {
    cxLabelDemo->Hide();
  }
  editUserName->SetFocus();
  // Applies when an item is unchecked too: touching either utility turns updates off.
  Main().SetOkToRunUpdates(false);
}

void TFormLogin::mnuRestoreClick(TPersistent*) { ChooseUtility(mnuRestore); }
void TFormLogin::mnuRepairClick(TPersistent*) { ChooseUtility(mnuRepair); }

void TFormLogin::Setthefolderforthelocaltempfiles1Click(TPersistent*) {
  LabelLocalDataPathClick(this);
  // Remembered so that a cancelled folder choice, which returns an empty string, puts the same
  // path back.
  FPathBeforeEdit = TempPath();
  const std::string folder = BrowseForFolderFromHome("Select a LOCAL folder for the TEMP files");
  if (!folder.empty()) UpdateACurrentPath("TempPath", folder);
  else SetTempPath(FPathBeforeEdit);
  // Read from the session again, so the label shows the path in force and not merely the one
  // chosen.
  cxLabelTempPath->SetCaption("Temp: " + TempPath());
}

void TFormLogin::PopulateMRUList() {
  const std::string folder = DatabaseFolder();
  // Without the file the table is not opened, and the current folder is added once to whatever the
  // list holds.
  if (!DataFileExists(folder, "MRU_Path.DAT")) {
    if (cxMRUEdit1->Items.IndexOf(folder) < 0) cxMRUEdit1->Items.Add(folder);
    cxMRUEdit1->SetText(folder);
    return;
  }
  cxMRUEdit1->Items.Clear();
  ksdb::TKSDBTable& mru = *DM1()->tblMRU_Path;
  if (!mru.Active()) mru.Open();
  for (mru.First(); !mru.Eof(); mru.Next()) cxMRUEdit1->Items.Add(mru.FieldByName("Path")->AsString());
  mru.Close();
  // An empty table still gives one entry, so the list is not empty after this method on either
  // path.
  if (cxMRUEdit1->Items.Count() == 0) cxMRUEdit1->Items.Add(folder);
  cxMRUEdit1->SetText(folder);
}

// Tries the folder first and judges it afterwards: the database is closed, pointed at the new path
// and opened, and only the presence of Administration.DAT makes the switch final. Otherwise
// everything is set back. Callers refresh the labels that depend on the folder.
void TFormLogin::SwitchDataFolder(const std::string& aPath) {
  const std::string path = Trim(aPath);
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  // The folder already open stays open: nothing to switch.
  if (path.empty() || (path == DataPath() && db.Connected())) return;
  // Taken before SetDataPath overwrites it; the way back below depends on it.
  const std::string previous = DataPath();
  db.Close();
  db.SetDirectory(path);
  SetDataPath(path);
  if (!db.Connected()) db.Open();
  if (DataFileExists(path, "Administration.DAT")) {
    ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
    RefreshOrOpen(admin);
    // The folder records its own location. If it was copied from /a to /b, the stored "/a" differs
    // from DataPath() and is replaced by "/b", and the path settings are written; an equal path
    // causes no write.
    if (admin.FieldByName("Data_Path")->AsString() != DataPath()) {
      admin.Edit();
      admin.FieldByName("Data_Path")->SetAsString(DataPath());
      admin.Post();
      WritePathSettings();
    }
    if (DataFileExists(path, "Login_Photo.dat") && !tblLogin_Photo->Active()) tblLogin_Photo->Open();
    return;
  }
  // Undoes the switch in the same order: close, set the directory, set the session path, open. The
  // refused path is also dropped from the recent ones, and the edit shows the previous folder
  // again.
  db.Close();
  db.SetDirectory(previous);
  SetDataPath(previous);
  db.Open();
  Main().RemovePathToMRU(path, "Data");
  ShowErrorMessage("No data files were found in the specified folder.");
  RefreshOrOpen(*DM1()->tblAdministration);
  cxMRUEdit1->SetText(previous);
}

void TFormLogin::cxMRUEdit1Enter(TPersistent*) { SwitchDataFolder(cxMRUEdit1->Text()); }

void TFormLogin::cxMRUEdit1Exit(TPersistent*) {
  SwitchDataFolder(cxMRUEdit1->Text());
  // The clock warning belongs to the database now open, so it is worked out again after the
  // switch.
  CheckComputerClock();
}

void TFormLogin::cxMRUEdit1PropertiesCloseUp(TPersistent*) {
  SwitchDataFolder(cxMRUEdit1->Text());
  // Role, picture and list of secondary databases may differ in the folder picked from the list.
  ShowDatabaseRole();
}

void TFormLogin::cxMRUEdit1PropertiesButtonClick(TPersistent*) {
  try {
    const std::string previous = cxMRUEdit1->Text();
    const std::string chosen = BrowseForFolderFromHome("Select the location of the data folder you want to use");
    if (chosen.empty()) {
      cxMRUEdit1->SetText(previous);
      return;
    }
    if (chosen.size() > kMaxDataPathLength) {
      cxMRUEdit1->SetText(previous);
      ShowErrorMessage(std::string("The Data Path string cannot exceed 100 characters. ") + LineBreak +
                       "Please relocate your data folder to a shorter path.");
      return;
    }
    if (cxMRUEdit1->Items.IndexOf(chosen) < 0) cxMRUEdit1->Items.Add(chosen);
    cxMRUEdit1->SetText(chosen);
    // Recorded before the switch, so that SwitchDataFolder can take the path out again if it finds
    // no data files there.
    Main().AddPathToMRU(Trim(chosen), "Data");
    SwitchDataFolder(chosen);
    editUserName->SetFocus();
    ShowDatabaseRole();
  } catch (const std::exception& e) {
    Application->HandleException(this, e);
  }
}

void TFormLogin::mnuRemoveMRUPathItemClick(TPersistent*) {
  Main().RemovePathToMRU(cxMRUEdit1->Text(), "Data");
  PopulateMRUList();
  // Shows the first remaining path but does not open it; the switch follows when the edit is next
  // entered or left, as those handlers read its text.
  if (cxMRUEdit1->Items.Count() > 0) cxMRUEdit1->SetText(cxMRUEdit1->Items[0]);
}

void TFormLogin::lblVersionClick(TPersistent*) {
  // Each click turns the label over between the version and the Windows locale codes.
  FShowingLocale = !FShowingLocale;
  lblVersion->SetCaption(FShowingLocale ? "LOCALE: " + GetLocaleInfoString(LOCALE_SABBREVLANGNAME) + " " +
                                              GetLocaleInfoString(LOCALE_ILANGUAGE)
                                        : "Version: " + Version());
}

void TFormLogin::LabelLocalDataPathClick(TPersistent*) {
  cxLabelTempPath->Show();
  SetHeight(kTempLabelHeight);
}

void TFormLogin::btnCancelClick(TPersistent*) { SetModalResult(mrCancel); }

// Stopping the timer also stops the count, so the dialog no longer closes by itself.
void TFormLogin::cxImageKSdbLogoClick(TPersistent*) { Timer1->SetEnabled(false); }

void TFormLogin::Timer1Timer(TPersistent*) {
  ++FNumberOfTimerLoops;
  // Counts ticks since Created: the third announces two minutes, the fourth one minute, and the
  // fifth closes the dialog. The wording holds only while the timer's interval is one minute.
  if (FNumberOfTimerLoops == 3) {
    SetCaption(std::string(kCaption) + "* * * this dialog will automatically close in two minutes * * * ");
  } else if (FNumberOfTimerLoops == 4) {
    SetCaption(std::string(kCaption) + "* * * this dialog will automatically close in one minute * * * ");
  } else if (FNumberOfTimerLoops > 4) {
    // Stopped before Close so that no further tick arrives while the dialog is closing.
    Timer1->SetEnabled(false);
    Close();
  }
  Application->ProcessMessages();
}

void TFormLogin::FormClose(TPersistent*, TCloseAction& Action) {
  Timer1->SetEnabled(false);
  // Gives back the timer that Created stopped, whichever way the dialog was closed.
  Main().SetMinuteTimerEnabled(true);
  tblLogin_Photo->Close();
  Action = TCloseAction::caFree;
}

}  // namespace ks
