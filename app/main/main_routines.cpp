#include "app/main/main_routines.h"

#include <fnmatch.h>
#include <sys/utsname.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/data_file_cleanup.h"
#include "app/foundation/data_files.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/program_folders.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "engine/access/private_folder.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/os.h"
#include "platform/data/dataset.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

// The engine error that GetStringOfCheckedOutClubs takes to mean that a database has no checkout
// table, and passes over without a message.
constexpr uint16_t kTableMissing = 11010;
constexpr size_t kMaxTempPathLength = 100;

const char* const kMaintenanceLogoutNote =
    "IMPORTANT: The database is currently in Maintenance Mode which will prevent other users from logging in until "
    "this mode is released. When YOU (the Admin who invoked this mode) logs out, the maintenance mode will be "
    "released.  ";
const char* const kMaintenanceLogoutAdvice =
    "Therefore, if you intend to apply a database update, you should be prepared to do so immediately after you "
    "exit to ensure other users do not log in before you have been able to complete your task. ";

// An exception of another type gives false, so a handler for std::exception can ask without
// knowing what it caught.
bool IsEngineError(const std::exception& E, uint16_t Code) {
  const auto* engine = dynamic_cast<const ksdb::EKSDBEngineError*>(&E);
  return engine != nullptr && engine->ErrorCode() == Code;
}

// Sets the database and the text but runs nothing: the caller binds its parameters and then calls
// Open or ExecSQL.
void RunOnRavir(ksdb::TKSDBQuery& Query, const std::string& Sql) {
  Query.SetDatabaseName(RavirDatabaseName);
  Query.SetSQL(Sql);
}

}  // namespace

namespace {
// Not owned: the constructor of the main window's routines sets it and the destructor clears it,
// so it is null while no such object exists.
TMainWindowRoutines* GFormMain = nullptr;
}  // namespace

TMainWindowRoutines* FormMain() { return GFormMain; }

// The parts share TMainWindowState as a virtual base, from which static_cast cannot go down. A
// state that does not belong to a full TMainWindowRoutines object raises std::bad_cast.
TMainWindowRoutines& RoutinesOf(TMainWindowState& aPart) { return dynamic_cast<TMainWindowRoutines&>(aPart); }

void TMainWindowRoutines::AddLineToLogMemo(const std::string& aLine) { FLogMemoLines.push_back(aLine); }
void TMainWindowRoutines::ClearLogMemo() { FLogMemoLines.clear(); }
std::vector<std::string> TMainWindowRoutines::LogMemoLines() const { return FLogMemoLines; }

TMainWindowRoutines::TMainWindowRoutines() {
  RegisterMainWindowServices(this);
  GFormMain = this;
}

TMainWindowRoutines::~TMainWindowRoutines() {
  // Withdraws only its own registration: if another object has registered since, that one stays in
  // place.
  if (MainWindowServices() == this) RegisterMainWindowServices(nullptr);
  if (GFormMain == this) GFormMain = nullptr;
}

// The user's own temporary folder: the shared one would give the engine's
// private files to whichever account ran first.
std::string TMainWindowRoutines::fsGetTempPath() {
  std::string folder = ksdb::DefaultPrivateFolder();
  if (folder.empty() || folder.back() != '/') folder += '/';
  // The limit counts the closing slash: a folder of 99 characters without one comes to 100 and is
  // returned, one of 100 comes to 101 and gives an empty string. Callers must be ready for the
  // empty result.
  if (folder.size() > kMaxTempPathLength) return std::string();
  return folder;
}

// False means that the dialog could not be made, which callers answer with a message. True means
// only that it was shown, not that a restore or repair took place. The dialog is put into one of
// two modes, restore when RestoreOnly is set and repair otherwise.
bool TMainWindowRoutines::ShowDatabaseUtilities(bool RestoreOnly) {
  TForm* dialog = TFormManager::CreateDialog(DatabaseUtilitiesDialogClass, Application);
  if (dialog == nullptr) return false;
  if (auto* utilities = dynamic_cast<IDatabaseUtilitiesDialog*>(dialog)) {
    if (RestoreOnly) utilities->SetIsRestoreOnly(true);
    else utilities->SetIsRepairOnly(true);
  }
  ShowModalAndFree(dialog);
  return true;
}

void TMainWindowRoutines::RestoreFromBackup() {
  if (!ShowDatabaseUtilities(true)) {
    ShowInformationMessage(UtilitiesNotAvailableMessage);
    return;
  }
  // The start-up ends by itself after a restore chosen before its login;
  // a running program closes as its close query would after a restore.
  if (FDatabaseWasJustRestored && MainWindowVisible()) {
    // Asks no question, and the result is not looked at: the program ends even if the accounts
    // could not be reset.
    LogOffAllUsers(false);
    EndRunningProgram();
  }
}

void TMainWindowRoutines::RunRepair() {
  if (!ShowDatabaseUtilities(false)) ShowInformationMessage(UtilitiesNotAvailableMessage);
  ShowInformationMessage("The application will now exit. Please login again.");
  LogOffAllUsers(false);
  EndRunningProgram();
}

// Needs DM1. The table is refreshed first so that the edit starts from the stored row, and the row
// edited is the one the table then stands on; no row is searched for, because Administration is
// used as a table of one row.
void WriteMaintenanceFlag(bool Value) {
  ksdb::TKSDBTable& admin = RefreshedShared(DM1()->tblAdministration);
  admin.Edit();
  admin.FieldByName("InMaintenanceMode")->SetAsBoolean(Value);
  admin.Post();
}

// Runs Sql without parameters, so it suits fixed texts such as those of its callers here. It takes
// the first column of the first row, or 0 without a row; an engine error reaches the caller.
int32_t CountOf(const std::string& Sql) {
  ksdb::TKSDBQuery query(nullptr);
  RunOnRavir(query, Sql);
  query.Open();
  const int32_t count = query.Eof() ? 0 : query.Fields().Fields(0)->AsInteger();
  query.Close();
  return count;
}

// Notes the current user as the one who invoked the mode, which LogoutUser compares later to
// release it. Without DM1 the members and the caption still change, but nothing is stored for
// other users to see.
void TMainWindowRoutines::InvokeMaintenanceModeWithoutMessageDlg() {
  FInMaintenanceMode = true;
  FMaintenanceModeInvokedBy = CurrentUserID();
  FNumberOfTimerLoops = 5;
  FInvokedWithoutMessageDlg = true;
  if (DM1() != nullptr) WriteMaintenanceFlag(true);
  SetFormCaption();
  if (Application != nullptr) Application->ProcessMessages();
}

void TMainWindowRoutines::ReleaseMaintenanceModeWithoutMessageDlg() {
  // Leaves the members alone when the row cannot be written, so that they do not say "released"
  // while the database still says otherwise.
  if (DM1() == nullptr) return;
  FInMaintenanceMode = false;
  // No logged-in user matches 0, because LogoutUser asks for an id above 0.
  FMaintenanceModeInvokedBy = 0;
  FInvokedWithoutMessageDlg = false;
  WriteMaintenanceFlag(false);
  SetFormCaption();
  if (Application != nullptr) Application->ProcessMessages();
}

// Counts each account marked as logged in, including those with ids up to 9 that LoggedInUserLines
// leaves out, so the number can be higher than that of the names listed.
int TMainWindowRoutines::GetCountOfUsersLoggedIn() {
  if (DM1() == nullptr) return 0;
  return CountOf("select Count (User_ID) from DB_User where Is_Logged_In = True");
}

bool TMainWindowRoutines::OpenOrderExists() {
  // The quotes are needed because ORDER is a reserved word of SQL.
  return CountOf("select Count(Order_ID) from \"Order\" where Order_Status = 'Open'") > 0;
}

// Copies the flags into members, so a later change of Option shows there only after another call.
// A table that is already open is read at its current row, without a refresh.
void TMainWindowRoutines::LoadSpeedCheckValues() {
  ksdb::TKSDBTable& option = *DM1()->tblOption;
  if (!option.Active()) option.Open();
  const auto value = [&option](const char* Name) { return option.FieldByName(Name)->AsBoolean(); };
  SpeedCheck_Church = value("SpeedCheck_Church");
  SpeedCheck_Dues = value("SpeedCheck_Dues");
  SpeedCheck_Uniform = value("SpeedCheck_Uniform");
  SpeedCheck_Bible = value("SpeedCheck_Bible");
  SpeedCheck_Book = value("SpeedCheck_Book");
  SpeedCheck_Bonus = value("SpeedCheck_Bonus");
  SpeedCheck_Visitor = value("SpeedCheck_Visitor");
  SpeedCheck_CustomChkbox1 = value("SpeedCheck_CustomChkbox1");
  SpeedCheck_CustomChkbox2 = value("SpeedCheck_CustomChkbox2");
}

int32_t TMainWindowRoutines::GetNumberOfCheckedOutMembers() {
  if (DM1() == nullptr) return 0;
  return CountOf("select Count (Person_ID) as aCount from Person where IsCheckedOut = True");
}

// Walks the shared DB_User table and leaves it at its end, so a caller must not count on its
// position. The line break goes in front of each line but the first, so the text has none at its
// end; with nobody to list it is empty.
std::string TMainWindowRoutines::LoggedInUserLines(const std::string& Prefix) {
  ksdb::TKSDBTable& users = RefreshedShared(DM1()->tblDB_User);
  std::string lines;
  for (users.First(); !users.Eof(); users.Next()) {
    // Ids up to 9 are not listed: 9 is skipped, 10 appears.
    if (!users.FieldByName("Is_Logged_In")->AsBoolean() || users.FieldByName("User_ID")->AsInteger() <= 9) continue;
    if (!lines.empty()) lines += LineBreak;
    lines += Prefix + users.FieldByName("User_Full_Name")->AsString();
  }
  return lines;
}

void TMainWindowRoutines::ShowUsersLoggedIn() {
  if (MainFormIsLoading || DM1() == nullptr) return;
  // The break after the heading is added here because the list itself starts without one.
  ShowInformationMessage(std::string("Users that are currently logged in:  ") + LineBreak + LoggedInUserLines("  - "));
}

namespace {

// Deletes the regular files of Folder that Wanted picks and hands each
// deleted name to Deleted.  A file that cannot be deleted is skipped when
// SkipInUse, else raises; a folder that cannot be read raises, one that
// does not exist holds nothing.
void DeleteFilesOf(const std::string& Folder, const std::function<bool(const std::string&)>& Wanted, bool SkipInUse,
                   const std::function<void(const std::string&)>& Deleted = {}) {
  if (Folder.empty()) return;
  // Two error codes are kept apart: ec belongs to the listing and ends the loop, fileEc belongs to
  // one file and is new for each.
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    // Subfolders are passed over. A link to a regular file counts as one, and removing it deletes
    // the link and not its target.
    if (!it->is_regular_file(fileEc)) continue;
    const std::string name = it->path().filename().string();
    if (!Wanted(name)) continue;
    // If the file has vanished since it was listed, remove returns false without an error, so it
    // is neither reported nor raised.
    if (fs::remove(it->path(), fileEc) && Deleted) Deleted(name);
    // Raising stops the walk; files deleted before this one stay deleted.
    if (fileEc && !SkipInUse) throw Exception(name + ": " + fileEc.message());
  }
  if (ec && ec != std::errc::no_such_file_or_directory) throw Exception(Folder + ": " + ec.message());
}

// The files of Folder that match Mask (letter case ignored); each one
// deleted adds "... <name> was deleted from the <Where> folder" when Lines
// is given.
void DeleteMatchingFiles(const std::string& Folder, const char* Mask, const std::string& Where,
                         const std::function<void(const std::string&)>& Lines) {
  // fnmatch returns 0 for a match, so "updateKSdb*.exe" picks "UPDATEKSDB2.EXE" too. The false
  // makes a file that cannot be deleted raise, which DeleteOldFiles logs.
  DeleteFilesOf(
      Folder, [Mask](const std::string& Name) { return fnmatch(Mask, Name.c_str(), FNM_CASEFOLD) == 0; }, false,
      [&](const std::string& Name) {
        if (Lines) Lines("... " + Name + " was deleted from the " + Where + " folder");
      });
}

}  // namespace

// Each deletion as a list of (folder, mask, the folder's name in the
// line); a failure is logged under Routine.
void TMainWindowRoutines::DeleteOldFiles(const char* Routine, bool ShowNames,
                                         const std::vector<TOldFiles>& Files) {
  // Left empty without ShowNames; DeleteMatchingFiles tests for that before it calls.
  std::function<void(const std::string&)> lines;
  if (ShowNames) lines = [this](const std::string& Line) { AddLineToLogMemo(Line); };
  // One try covers the whole list: after a failure, the remaining folders and masks are not
  // visited in this call. The caller is not told; the log holds the message.
  try {
    for (const TOldFiles& f : Files) DeleteMatchingFiles(f.Folder, f.Mask, f.Where, lines);
  } catch (const std::exception& e) {
    // Routine already ends in a colon and a space, so the message follows directly.
    WriteErrorLog(std::string(Routine) + e.what());
  }
}

void TMainWindowRoutines::DeleteOldUpdateFiles(bool ShowNames) {
  DeleteOldFiles("TFormMain.DeleteOldUpdateFiles: ", ShowNames,
                 {{DataPath(), "updateKSdb*", "Data"}, {ProgramFolderForWriting("Updates"), "updateKSdb*", "Keystead"}});
}

void TMainWindowRoutines::DeleteOldSystemBackupFiles(bool ShowNames) {
  DeleteOldFiles("TFormMain.DeleteOldSystemBackupFiles: ", ShowNames,
                 {{DataPath(), "KSdb v*.*", "Data"},
                  {ProgramFolderForWriting("Backups"), "KSdb v*.*", "Keystead"},
                  {ProgramFolderForWriting("Backups"), "CopyOf_Keystead*", "Keystead"}});
}

// Finds the key under which this secondary copy was checked out. Checkout_Basis chooses the table
// to read, and the distinct keys above 0 in it must come to one at most. A single key 12 is taken,
// no key gives 0, and with 12 and 15 the member keeps its earlier value and the user is asked
// whether to leave.
void TMainWindowRoutines::SetSecondaryDBCheckoutKey() {
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) admin.Open();
  const std::string basis = admin.FieldByName("Checkout_Basis")->AsString();
  std::string table;
  if (basis == "Club Names") table = "Club_Checkout";
  else if (basis == "Household Names") table = "Household_Checkout";
  // A primary database needs no basis, so a blank or unknown one is reported only for a secondary.
  if (table.empty() && !IsPrimaryDatabase()) {
    const std::string text = Trim(basis).empty()
                                 ? std::string("TFormMain.SetSecondaryDBCheckoutKey: Administration.Checkout_Basis was blank")
                                 : "TFormMain.SetSecondaryDBCheckoutKey: Administration.Checkout_Basis value was = \"" +
                                       basis + "\"";
    WriteErrorLog(text);
    if (Trim(basis).empty()) {
      ShowErrorMessage(text + ". This will cause problems entering new members. Contact Tech Support.");
    } else {
      ShowErrorMessage(text + ". " + LineBreak + "This will cause problems entering new members. Contact Tech Support.");
    }
    return;
  }
  // Past this test the table name is filled: a secondary without one returned above, and the
  // primary returns here.
  if (IsPrimaryDatabase()) {
    SecondaryDBCheckout_Key = 0;
    return;
  }
  ksdb::TKSDBQuery query(nullptr);
  RunOnRavir(query, "select distinct(Checkout_Key) as aCheckout_Key from " + table + " where Checkout_Key > 0");
  query.Open();
  std::vector<int32_t> keys;
  for (query.First(); !query.Eof(); query.Next()) keys.push_back(query.FieldByName("aCheckout_Key")->AsInteger());
  query.Close();
  if (keys.size() <= 1) {
    SecondaryDBCheckout_Key = keys.empty() ? 0 : keys.front();
    return;
  }
  WriteErrorLog("FormMain.SetFormMainCheckoutKey: could not identify a distinct Checkout_Key for the Secondary DB.");
  if (MessageDlg(std::string("A distinct Checkout_Key for this Secondary Database could not be identified. ") + LineBreak +
                     LineBreak +
                     "Do not use this copy of the database because without this Checkout_Key, the data cannot be "
                     "checked back into the Primary database." +
                     LineBreak + LineBreak + "Do you want to exit the database now?",
                 TMsgDlgType::Warning, mbYes | mbNo) == mrYes) {
    EndRunningProgram();
  }
}

void TMainWindowRoutines::TerminateProgram() {
  // Set apart from the Application call, so the end is recorded even when there is no Application.
  FProgramEnded = true;
  if (Application != nullptr) Application->Terminate();
}

void TMainWindowRoutines::SetSkin(const std::string& Name) {
  if (Application != nullptr) Application->Backend().SkinChanged(Name);
}

// Marks accounts as logged out in two steps: one statement for the ids below 100, then an edit of
// the current user's own row through the shared table, which also covers ids from 100 up. Failures
// are shown and logged here and do not reach the caller, so closing down can go on.
void TMainWindowRoutines::LogoutUser() {
  TDM1* dm1 = DM1();
  if (dm1 == nullptr) return;
  ksdb::TKSDBTable* users = dm1->tblDB_User;
  // A pending edit of an account row is abandoned first: the log-out's own
  // edit of the user's row would otherwise post it along.
  if (users->State() == dsEdit || users->State() == dsInsert) users->Cancel();
  try {
    // Read once, so the statement and the user's row carry the same time.
    const TDateTime now = Application->Now();
    ksdb::TKSDBQuery query(nullptr);
    RunOnRavir(query,
               "update DB_User set Is_Logged_In = False, Last_Logout = :vNow "
               "where User_ID < 100 ");
    query.ParamByName("vNow")->SetAsDateTime(now);
    query.ExecSQL();
    if (!users->Active()) users->Open();
    // The statement above went past the shared table, so its rows are read again before one of
    // them is edited.
    users->Refresh();
    if (users->Locate("User_ID", Variant(CurrentUserID()), {})) {
      users->Edit();
      users->FieldByName("Last_Logout")->SetAsDateTime(now);
      users->FieldByName("Is_Logged_In")->SetAsBoolean(false);
      users->Post();
    }
    // Releases the mode only when the user who invoked it logs out. The test for an id above 0
    // matters: with no user logged in and no mode invoked both ids are 0 and would otherwise
    // match. After a restore the flag is left alone here.
    if (CurrentUserID() > 0 && CurrentUserID() == FMaintenanceModeInvokedBy && !FDatabaseWasJustRestored) {
      ShowInformationMessage(std::string(kMaintenanceLogoutNote) + LineBreak + LineBreak + kMaintenanceLogoutAdvice);
      ksdb::TKSDBTable* admin = dm1->tblAdministration;
      // Either way the edit starts from the row as it is stored now.
      if (admin->Active()) admin->Refresh();
      else admin->Open();
      admin->Edit();
      admin->FieldByName("InMaintenanceMode")->SetAsBoolean(false);
      admin->Post();
    }
  } catch (const std::exception& e) {
    const std::string id = IntToStr(CurrentUserID());
    ShowErrorMessage("Error, unable to record Logout timestamp for UserID: " + id);
    try {
      WriteErrorLog("LogoutUser: Unable to record Logout for UserID: " + id + " due to: " + e.what());
    } catch (const std::exception&) {
      // The log lives in the same database; the box has told the user.
    }
  }
  // A failure between Edit and Post leaves the row in edit state; it is cancelled here so that a
  // later action on the shared table does not post it.
  if (CurrentUserID() > 0 && (users->State() == dsEdit || users->State() == dsInsert)) users->Cancel();
}

// False covers three cases that the caller cannot tell apart: no DM1, the question answered with
// no, or a failed statement, whose message is neither shown nor logged. The update has no
// condition, so it resets the caller's own account too, and Reset_By names who did it.
bool TMainWindowRoutines::LogOffAllUsers(bool Ask) {
  TDM1* dm1 = DM1();
  if (dm1 == nullptr) return false;
  if (Ask &&
      !AskYesNo(std::string("Are you sure you want to reset all user accounts as being \"Logged off\"?") + LineBreak +
                LineBreak +
                "Caution: You should only perform this action if you are certain no one else is logged in, "
                "otherwise you risk data corruption.")) {
    return false;
  }
  try {
    ksdb::TKSDBQuery query(nullptr);
    RunOnRavir(query, "update DB_User set Is_Logged_In = False, Last_Logout = :vNow, Reset_By = :vReset_By");
    query.ParamByName("vNow")->SetAsDateTime(Application->Now());
    query.ParamByName("vReset_By")->SetAsString(CurrentUserScreenName());
    query.ExecSQL();
    ksdb::TKSDBQuery admin(nullptr);
    RunOnRavir(admin, "update Administration set InMaintenanceMode = False");
    admin.ExecSQL();
    // The statements changed the rows behind the shared tables. Open ones are refreshed; closed
    // ones read the new values when next opened.
    if (dm1->tblDB_User->Active()) dm1->tblDB_User->Refresh();
    if (dm1->tblAdministration->Active()) dm1->tblAdministration->Refresh();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The name is kept in the member first, so it is known even when there is no DM1 or no row for the
// user.
void TMainWindowRoutines::LogMyComputerName() {
  FMyComputerName = ksdb::KSDBGetComputerName();
  TDM1* dm1 = DM1();
  if (dm1 == nullptr) return;
  ksdb::TKSDBTable* users = dm1->tblDB_User;
  if (!users->Active()) users->Open();
  if (!users->Locate("User_ID", Variant(CurrentUserID()), {})) return;
  users->Edit();
  users->FieldByName("Computer_Name")->SetAsString(FMyComputerName);
  users->Post();
}

// Joins the club names and then the household letters of the rows with a key above 0. aDatabase
// need not be the program's own. Club "Red" and letter "K" build "Red, K, "; Trim takes the last
// space and pop_back the last comma, leaving "Red, K".
std::string TMainWindowRoutines::GetStringOfCheckedOutClubs(const std::string& aDatabase) {
  std::string list;
  if (DM1() == nullptr) return list;
  try {
    ksdb::TKSDBQuery query(nullptr);
    query.SetDatabaseName(aDatabase);
    query.SetSQL("select Club_Names from Club_Checkout where Checkout_Key > 0");
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) list += query.FieldByName("Club_Names")->AsString() + ", ";
    query.Close();
    ksdb::TKSDBTable table(nullptr);
    table.SetDatabaseName(aDatabase);
    table.SetTableName("Household_Checkout");
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
      if (table.FieldByName("Checkout_Key")->AsInteger() > 0) list += table.FieldByName("Letter")->AsString() + ", ";
    }
    table.Close();
  } catch (const std::exception& e) {
    // A missing table ends the reading quietly; other errors are shown. In both cases the names
    // gathered so far are still returned.
    if (!IsEngineError(e, kTableMissing)) ShowErrorMessage(std::string("FormMain.GetStringOfCheckedOutClubs: ") + e.what());
  }
  list = Trim(list);
  if (!list.empty()) list.pop_back();
  return list;
}

void TMainWindowRoutines::AddPathToMRU(const std::string& aPath, const std::string& aType) {
  TDM1* dm1 = DM1();
  // Without the table's file nothing is remembered, and the open below is not tried.
  if (aPath.empty() || dm1 == nullptr || !DataFileExists(DataPath(), "MRU_Path.dat")) return;
  ksdb::TKSDBTable* mru = dm1->tblMRU_Path;
  if (!mru->Active()) mru->Open();
  bool found = false;
  // Only the path is compared, with its letter case and without its type: a path stored under one
  // type is not added again under another.
  for (mru->First(); !mru->Eof() && !found; mru->Next()) found = mru->FieldByName("Path")->AsString() == aPath;
  if (!found) {
    mru->Append();
    mru->FieldByName("Type")->SetAsString(aType);
    mru->FieldByName("Path")->SetAsString(aPath);
    mru->Post();
  }
  mru->Close();
}

// Removes each row whose path matches, letter case ignored, so several spellings of one path go
// together.
void TMainWindowRoutines::RemovePathToMRU(const std::string& aPath, const std::string&) {
  TDM1* dm1 = DM1();
  if (dm1 == nullptr || !DataFileExists(DataPath(), "MRU_Path.dat")) return;
  ksdb::TKSDBTable* mru = dm1->tblMRU_Path;
  if (!mru->Active()) mru->Open();
  const std::string wanted = UpperCase(aPath);
  mru->First();
  while (!mru->Eof()) {
    // Delete brings the following row under the cursor, so Next is called only when nothing was
    // deleted; calling it in both cases would skip a row.
    if (UpperCase(mru->FieldByName("Path")->AsString()) == wanted) mru->Delete();
    else mru->Next();
  }
  mru->Close();
}

void TMainWindowRoutines::DeleteDatabaseEngineTempFiles() {
  // The DATA folder's rows of the clean-up; the program folder is the
  // database utilities' own.
  TCleanupFolders folders;
  folders.DataFolder = DataPath();
  folders.Owner = "TFormMain";
  // The qualifier is needed: inside this method the bare name finds the method itself, not the
  // function of the same name.
  ks::DeleteDatabaseEngineTempFiles(folders);
}

bool UpdateCheckReminderDue() {
  if (CurrentAccountType() != "Administrator" || !IsPrimaryDatabase() || DM1() == nullptr) return false;
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  if (option.IsEmpty() || !option.FieldByName("CheckForUpdates")->AsBoolean()) return false;
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  admin.First();
  TField* last = admin.FieldByName("Last_CheckForUpdates");
  const int64_t interval = option.FieldByName("CheckForUpdatesInterval")->AsInteger();
  if (last->IsNull()) return true;
  // Whole days, counted in milliseconds so that exactly N days is N.
  constexpr int64_t kDay = 86400000;
  const int64_t ms = std::llround(std::fabs(Application->Now() - last->AsDateTime()) * kDay);
  return ms / kDay >= interval;
}

// Builds a text such as "Some Linux, kernel X". If the release file is missing or has no
// PRETTY_NAME line, the name falls back to "Linux"; if uname fails, the kernel part is left out.
std::string OperatingSystemText() {
  std::string pretty;
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=", so what stays is the value with its quotes.
    pretty = line.substr(12);
    // The size test comes first because size() is unsigned: for a lone quote, size() - 2 would
    // wrap to a huge number.
    if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'')) pretty = pretty.substr(1, pretty.size() - 2);
  }
  if (pretty.empty()) pretty = "Linux";
  struct utsname u {};
  if (uname(&u) == 0) pretty += std::string(", kernel ") + u.release;
  return pretty;
}

}  // namespace ks
