// The main window's life after the login: the rest of the start-up (the
// version check, the content updates, the first start, the folders, the
// reminders and the timer), the close query and the close, Switch Users,
// the caption and status texts, and the minute timer with maintenance mode.
#include <algorithm>
#include <cmath>

#include "app/foundation/app_settings.h"
#include "app/foundation/data_files.h"
#include "app/foundation/data_folder_rule.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/formsmallwindows.h"
#include "app/foundation/formsplash.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/foundation/version.h"
#include "app/main/content_updates.h"
#include "app/main/formmain.h"
#include "engine/access/database.h"
#include "engine/access/private_folder.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/registryini.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kCaptionHead = "Keystead Database       * * * ";

// Tells whether a shared table holds unsaved changes that have to be posted or cancelled before it
// is refreshed or closed.
bool Editing(const TDataSet& DataSet) { return DataSet.State() == dsEdit || DataSet.State() == dsInsert; }

// Whole days from Then to Now.
int WholeDaysBetween(TDateTime Now, TDateTime Then) {
  // The order of the two times does not matter. Half a millisecond is added so that floating-point
  // error cannot lose a day: 7.999999999 days counts as 8, while 8.9 days is still 8.
  return static_cast<int>(std::floor(std::fabs(Now - Then) + 0.5 / 86400000.0));
}

std::string OlderProgramWarning(const std::string& Stored) {
  return "WARNING! You have launched a " + Version() +
         " version of the Keystead Database executable file (keystead) which is less than the " + Stored +
         " version previously used." + LineBreak + LineBreak +
         "Note: Running an old version of the executable file may cause errors and is not recommended. If you are "
         "getting this message after applying an update, it is an indication that the update wizard did not "
         "successfully overwrite the old keystead file with the new one. This may happen if your keystead file is "
         "not located in a folder named \"Keystead\" as it should be. Another possibility is that your desktop "
         "shortcut is pointing to an old version of the file in a different location. Please contact technical "
         "support if you need assistance resolving this issue. " +
         LineBreak + LineBreak + "Are you sure you want to use this version?";
}

// Lets two spellings of a folder compare equal, with or without closing slashes. A lone "/" is
// kept, since removing it would leave an empty path.
std::string WithoutTrailingSlashes(std::string Folder) {
  while (Folder.size() > 1 && (Folder.back() == '/' || Folder.back() == '\\')) Folder.pop_back();
  return Folder;
}

}  // namespace

// ---- the start-up after the login

bool TFormMain::FinishStartUp() {
  // Bound to the table object, which stays in place when the content updates close the data sets;
  // the table is reopened further down if it is no longer active.
  ksdb::TKSDBTable& option = *DM1()->tblOption;

  // 19 to 21: the version, the old installers, the content updates.
  const bool runUpdatesNow = CheckProgramVersion();
  // When the user declines, the check has already run EndRunningProgram and released the shared
  // objects, so no later step may run. The same test follows the other steps that can end the
  // program.
  if (FProgramEnded) return false;
  DeleteOldUpdateFiles(false);
  if (FOkToRunUpdates) {
    RunContentUpdates(runUpdatesNow);
    if (FProgramEnded) return false;
  }

  // 22 and 23: the first start, the club year and club date.
  ResetAfterFirstTimeLogin();
  Screen.SetCursor(TCursor::crHourGlass);
  // Comes before the club year and date are chosen, because the week caption set there depends on
  // OneClubSessionPerWeek.
  ReadClubDateOptions();
  SetCurrentClubSessionInfo();
  // Takes the club date that SetCurrentClubSessionInfo has just chosen, so it cannot move above
  // that call.
  SetLastRegistrationDate(CurrentClubDate());
  Application->ProcessMessages();

  // 24 to 26: the layout, the engine's private folder, the folders.
  InitializeMainFormLayout();
  SetPrivateDirectoryPath();
  ReadFolderSettings();

  // 27: the order reminder.
  if (!option.Active()) option.Open();
  option.First();
  if (option.FieldByName("OrderReminder_OnStartup")->AsBoolean() && OpenOrderExists()) {
    ShowInformationMessage(std::string("Reminder: You have a supply order that has not been submitted.") + LineBreak +
                           LineBreak + "Tip: You can turn this reminder on/off under Admin > Options > System Reminders.");
  }
  // Read from the same Option row as the reminder above, so the table must still stand on its
  // first record.
  LeaderServicePinAttendanceReq = option.FieldByName("LeaderServicePinAttendanceReq")->AsInteger();

  // 28 and 29.
  KeyPreview = true;
  SetStatusBar();
  CubbiesDefaultReceived = option.FieldByName("Award_Received")->AsString() == "Yes";
  SuppressAwardMessagesForCubbies = false;
  SuppressAwardMessagesForAllClubs = false;
  SuppressAccumAwardAlreadyExistsMessage = false;

  // 30: the check-out key, the award run's table.
  SetSecondaryDBCheckoutKey();
  if (FProgramEnded) return false;
  CreateMemTableAward();

  // 31 and 32.
  if (FSplash != nullptr) {
    FSplash->Close();
    FSplash = nullptr;
  }
  // Until this point the year and date handlers return at once, so filling the selectors started
  // no refresh. The calls that follow bring the calendar page, the caption and the week text up to
  // date by hand.
  MainFormIsLoading = false;
  cxPageControlClubCalendarAndNotesChange();
  SetFormCaption();
  SetCurrentWeekCaptions();
  // Started last, so no tick can post edits, refresh the shared tables or act on maintenance mode
  // while the start-up is still using them.
  Timer1->SetEnabled(true);
  Screen.SetCursor(TCursor::crDefault);
  Application->ProcessMessages();
  FStartUpDone = true;

  // 33: a kiosk account.
  if (FNeedToInvokeKioskMode) {
    HideMainFormComponentsForKioskMode(true);
    Application->ProcessMessages();
    InvokeKioskMode();
    if (FProgramEnded) return false;
    EmbedKioskForm();
  }
  return true;
}

bool TFormMain::CheckProgramVersion() {
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) admin.Open();
  admin.First();
  const std::string stored = admin.FieldByName("Version")->AsString();
  // A positive result means the database was last used by a newer program, a negative one that
  // this program is newer.
  const int order = CompareVersions(stored, Version());
  if (order > 0) {
    Screen.SetCursor(TCursor::crDefault);
    // Answering "Yes" leaves the newer version stored, so the warning returns at the next start
    // with this program.
    if (MessageDlg(OlderProgramWarning(stored), TMsgDlgType::Warning, mbYes | mbNo) != mrYes) {
      FOkToRunUpdates = false;
      EndRunningProgram();
    }
    return false;
  }
  if (order < 0) {
    // The version is stored before the updates run. If they then fail, the next start finds equal
    // versions and relies on the unfinished rows of Update_History to run them again.
    admin.Edit();
    admin.FieldByName("Version")->SetAsString(Version());
    admin.Post();
    return true;
  }
  return false;
}

void TFormMain::RunContentUpdates(bool RunUpdatesNow) {
  // Which numbered updates are pending is the runner's to decide from
  // Update_History; without a runner this version has none to apply.
  if (!ContentUpdateRunnerRegistered()) return;
  // With equal versions the updates still run if an earlier one is recorded as unsuccessful or was
  // left without an outcome.
  if (!RunUpdatesNow)
    // A row whose update never completed holds no outcome at all.
    RunUpdatesNow = CountOf("select count(Update_ID) as aCount from Update_History where Update_Success <> True or "
                            "Update_Success is null") > 0;
  if (!RunUpdatesNow) return;
  try {
    // The flag written below is what the other copies' minute timers read to begin their
    // countdown. This copy's own timer is stopped so that no tick works on the tables while their
    // structure changes.
    FInMaintenanceMode = true;
    Timer1->SetEnabled(false);
    FMaintenanceModeInvokedBy = CurrentUserID();
    WriteMaintenanceFlag(true);
    if (FSplash != nullptr) FSplash->Hide();
    Application->ProcessMessages();
    RunRegisteredContentUpdates();
    WriteMaintenanceFlag(false);
    FInMaintenanceMode = false;
    FMaintenanceModeInvokedBy = 0;
    // Every table is opened again with the structure the updates left.
    ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
    // An open transaction is committed before the database closes. The data module's tables are
    // closed first, then the remaining data sets, then the database itself.
    if (db.InTransaction()) db.Commit();
    DM1()->CloseAllDataSets();
    db.CloseDataSets();
    db.Close();
    db.Open();
  } catch (const std::exception& e) {
    // The in-memory state is reset before anything that may fail. Logging and clearing the flag
    // have their own try blocks, so a database that can no longer be written still lets the
    // message appear and the program end.
    FInMaintenanceMode = false;
    FMaintenanceModeInvokedBy = 0;
    try {
      WriteErrorLog(std::string("FormUpdates.RunUpdates Error: ") + e.what());
    } catch (const std::exception&) {
    }
    Screen.SetCursor(TCursor::crDefault);
    ShowErrorMessage(std::string("The following error was encountered, the application must terminate.") + LineBreak +
                     LineBreak + e.what());
    try {
      WriteMaintenanceFlag(false);
    } catch (const std::exception&) {
      // The other copies' notice lets an administrator release it.
    }
    // Returns to FinishStartUp, which tests FProgramEnded and stops there.
    EndRunningProgram();
  }
}

void TFormMain::ResetAfterFirstTimeLogin() {
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) admin.Open();
  admin.First();
  // Later starts leave here, so the values below are written once for a new database.
  if (!admin.FieldByName("FirstTimeLogin")->AsBoolean()) return;
  const TDateTime now = Application->Now();
  admin.Edit();
  admin.FieldByName("FirstTimeLogin")->SetAsBoolean(false);
  admin.FieldByName("Backup_Path")->SetAsString("");
  admin.FieldByName("Checkout_Path")->SetAsString("");
  // Backup, optimization and update check count from this first start. A Last_Backup left null
  // would bring up the "No Backup has been recorded" reminder at the first exit.
  admin.FieldByName("Last_Backup")->SetAsDateTime(now);
  admin.FieldByName("Last_Optimize")->SetAsDateTime(now);
  admin.FieldByName("Last_CheckForUpdates")->SetAsDateTime(now);
  // Null, unlike a date, says that no check-out or check-in has taken place.
  admin.FieldByName("Last_Checkout")->Clear();
  admin.FieldByName("Last_Checkin")->Clear();
  admin.Post();
}

void TFormMain::ReadFolderSettings() {
  // The settings file takes precedence; a path it leaves empty is filled from the Administration
  // row below. Without a settings file the paths keep the values they had.
  if (TRegistryIniFile* settings = SettingsIniFile()) {
    SetBackupPath(settings->ReadString(SettingsSection, "BackupPath", ""));
    SetFilterPath(settings->ReadString(SettingsSection, "FilterPath", ""));
    SetHelpPath(settings->ReadString(SettingsSection, "HelpPath", ""));
    SetReportPath(settings->ReadString(SettingsSection, "ReportPath", ""));
  }
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) admin.Open();
  admin.First();
  // HelpPath is the file Help Contents opens.
  if (BackupPath().empty()) SetBackupPath(admin.FieldByName("Backup_Path")->AsString());
  if (FilterPath().empty()) SetFilterPath(admin.FieldByName("Filter_Path")->AsString());
  if (HelpPath().empty()) SetHelpPath(admin.FieldByName("Help_Path")->AsString());
  if (ReportPath().empty()) SetReportPath(admin.FieldByName("Report_Path")->AsString());
  // The program's folder is every account's: a copy's temporary tables and
  // their lock file go to the account's own private folder instead (an
  // earlier start may have stored the program's folder).
  const std::string programFolder = WithoutTrailingSlashes(ExePath());
  // An empty path and either form of the program's folder are replaced; a folder set to some other
  // place is kept.
  if (TempPath().empty() || WithoutTrailingSlashes(TempPath()) == programFolder ||
      WithoutTrailingSlashes(TempPath()) == RunningProgramFolder()) {
    SetTempPath(WithoutTrailingSlashes(ksdb::DefaultPrivateFolder()));
  }
  // Runs after the fallbacks, so the values written are the ones this session really uses.
  UpdateACurrentPath("HelpPath", HelpPath());
  UpdateACurrentPath("ReportPath", ReportPath());
  UpdateACurrentPath("FilterPath", FilterPath());
  UpdateACurrentPath("TempPath", TempPath());
}

// ---- the caption and the status texts

void TFormMain::SetFormCaption() {
  // The caption can be asked for while the program is closing, when the data module no longer
  // exists.
  if (DM1() == nullptr) return;
  // In maintenance mode the caption carries the countdown, which must not be overwritten. The
  // status bar texts below are refreshed either way.
  if (!FInMaintenanceMode) {
    ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
    admin.First();
    SetCaption("Keystead Database - " + (admin.IsEmpty() ? std::string() : admin.FieldByName("Church_Name")->AsString()));
  }
  ShowUserText(CurrentUserFullName());
  StatusBar1->Panels(DatePanel)->SetText("Today is: " + DateToStr(Application->Now()));
  const std::string checkedOut = DoubleAmpersands(GetStringOfCheckedOutClubs(RavirDatabaseName));
  std::string database;
  if (IsPrimaryDatabase()) {
    database = checkedOut.empty() ? std::string("Primary Database") : "Primary DB - Checked out: " + checkedOut;
  } else {
    // A secondary database can change just the members checked out to it, so with a count of 0 the
    // text says that everything is locked.
    database = GetNumberOfCheckedOutMembers() == 0 ? std::string("Secondary DB - All records are locked")
                                                   : "Secondary DB - " + checkedOut;
  }
  StatusBar1->Panels(DatabasePanel)->SetText(database);
}

void TFormMain::ShowUserText(const std::string& FullName) {
  std::string text = "User: " + DoubleAmpersands(FullName);
  const int loggedIn = GetCountOfUsersLoggedIn();
  // The count is shown from two users upwards: with three logged in, the text ends in "(1 of 3
  // logged in)".
  if (loggedIn > 1) text += "  (1 of " + std::to_string(loggedIn) + " logged in)";
  StatusBar1->Panels(UserPanel)->SetText(text);
}

// ---- closing

std::string TFormMain::ExitQuestion() {
  std::string question = "Exit the Database?";
  // Refreshed because another copy may have changed the reminder options or recorded a backup
  // since this one last read the row.
  ksdb::TKSDBTable& option = RefreshedShared(DM1()->tblOption);
  option.First();
  if (option.FieldByName("OrderReminder_OnShutdown")->AsBoolean() && OpenOrderExists()) {
    question += std::string(LineBreak) + LineBreak + "- Reminder: You have a supply order that has not been submitted. " +
                LineBreak + LineBreak +
                "  Tip: You can turn this reminder on/off under Admin > Options > System Reminders.";
  }
  ksdb::TKSDBTable& admin = RefreshedShared(DM1()->tblAdministration);
  admin.First();
  const TDateTime now = Application->Now();
  // A backup 0 to 7 days old adds nothing, 8 to 30 days adds a plain reminder, and 31 days or
  // more, or no backup at all, adds an urgent one.
  if (option.FieldByName("BackupReminder_OnShutdown")->AsBoolean()) {
    TField* lastBackup = admin.FieldByName("Last_Backup");
    const int days = lastBackup->IsNull() ? -1 : WholeDaysBetween(now, lastBackup->AsDateTime());
    if (lastBackup->IsNull()) {
      question += std::string(LineBreak) + LineBreak +
                  "- URGENT REMINDER! No Backup has been recorded. To protect your data, run the Backup utility "
                  "under Admin > Database Utilities.";
    } else if (days >= 8 && days <= 30) {
      question += std::string(LineBreak) + LineBreak + "- Reminder: It has been " + std::to_string(days) +
                  " days since the last Backup. ";
    } else if (days >= 31) {
      question += std::string(LineBreak) + LineBreak + "- URGENT REMINDER! It has been " + std::to_string(days) +
                  " days since the last Backup. To protect your data, run the Backup utility under Admin > Database "
                  "Utilities.";
    }
  }
  TField* lastOptimize = admin.FieldByName("Last_Optimize");
  // This reminder has no option to turn it off. It starts at 31 days, and a missing date adds
  // nothing.
  if (!lastOptimize->IsNull()) {
    const int days = WholeDaysBetween(now, lastOptimize->AsDateTime());
    if (days > 30)
      question += std::string(LineBreak) + LineBreak + "- Reminder: It has been " + std::to_string(days) +
                  " days since the last Optimization. ";
  }
  return question;
}

void TFormMain::FormCloseQuery(TPersistent*, bool& CanClose) {
  CanClose = true;
  // The stages below have separate try blocks that report here, so a failure in one is logged and
  // does not keep the user from closing the program.
  const auto logged = [](const std::exception& e) {
    try {
      WriteErrorLog(std::string("FormMain.FormCloseQuery: ") + e.what());
    } catch (const std::exception&) {
      // The log lives in the same database; the close goes on.
    }
  };
  // Asked as it stands when the reminders cannot be read.
  std::string question = "Exit the Database?";
  try {
    Screen.SetCursor(TCursor::crHourGlass);
    Application->ProcessMessages();
    // A folder chosen by browsing becomes the one every copy is told of,
    // whatever the answer below.
    if (FNeedToUpdateAdminDataPath) StoreDataPathInAdministration();
  } catch (const std::exception& e) {
    logged(e);
  }
  try {
    if (DM1() != nullptr) {
      // Pending edits are saved before the question is asked, so they are stored even if the user
      // then chooses to stay.
      if (Editing(*DM1()->tblPhoto_Home)) DM1()->tblPhoto_Home->Post();
      if (Editing(*DM1()->tblAdministration)) DM1()->tblAdministration->Post();
    }
    if (FFormManager != nullptr) {
      // After a restore, the edits still open in the administration window are not posted.
      if (!FDatabaseWasJustRestored) {
        if (auto* admin = dynamic_cast<IAdminWindow*>(FFormManager->FormAdmin())) admin->PostAdminChanges();
      }
      FFormManager->PostCheckInListChanges();
    }
  } catch (const std::exception& e) {
    logged(e);
  }
  try {
    if (!FDatabaseWasJustRestored && DM1() != nullptr) question = ExitQuestion();
  } catch (const std::exception& e) {
    logged(e);
  }
  Screen.SetCursor(TCursor::crDefault);
  // After a restore the window closes without a question and without storing its position. Every
  // account is logged off in place of the single log-out at the end.
  if (FDatabaseWasJustRestored) {
    LogOffAllUsers(false);
    return;
  }
  if (!AskYesNo(question)) {
    CanClose = false;
    return;
  }
  // Without the data module there is no user row to update, and the close simply goes ahead.
  if (DM1() == nullptr) return;
  try {
    // A tick after the log-out would find this user's row logged out and report that the accounts
    // had been reset.
    Timer1->SetEnabled(false);
    TCursorGuard hourglass;
    // Stored while the user is still logged in and the window still has its final size.
    SaveMainFormSizeAndPosition();
    if (FFormManager != nullptr) {
      FFormManager->CloseAllWindows();
      FFormManager->CloseAllLists();
    }
    ksdb::TKSDBTable& admin = RefreshedShared(DM1()->tblAdministration);
    admin.First();
    // The first-start mark is cleared here as well, in case it is still set at the first exit.
    if (admin.FieldByName("FirstTimeLogin")->AsBoolean()) {
      admin.Edit();
      admin.FieldByName("FirstTimeLogin")->SetAsBoolean(false);
      admin.Post();
    }
  } catch (const std::exception& e) {
    logged(e);
  }
  // Stands outside the try block, so the user is logged out even when saving or closing a window
  // failed.
  LogoutUser();
}

void TFormMain::SaveMainFormSizeAndPosition() {
  if (DM1() == nullptr) return;
  // An account edit still pending is abandoned, as the log-out abandons it:
  // the refresh below would otherwise post it along with the placement.
  if (Editing(*DM1()->tblDB_User)) DM1()->tblDB_User->Cancel();
  ksdb::TKSDBTable& users = RefreshedShared(DM1()->tblDB_User);
  if (!users.Locate("User_ID", Variant(CurrentUserID()), {})) return;
  users.Edit();
  // A maximized window can report a slightly negative position; -8, for example, is stored as 0.
  users.FieldByName("FormMain_Top")->SetAsInteger(std::max(Top(), 0));
  users.FieldByName("FormMain_Left")->SetAsInteger(std::max(Left(), 0));
  // A maximized, minimized or full-width window keeps the size stored earlier, so the next start
  // still has a sensible normal size.
  if (WindowState() == TWindowState::wsNormal && Width() < Application->Backend().WorkAreaWidth()) {
    users.FieldByName("FormMain_Width")->SetAsInteger(Width());
    users.FieldByName("FormMain_Height")->SetAsInteger(Height());
  }
  users.Post();
}

void TFormMain::FormClose(TPersistent*, TCloseAction&) { ReleaseAtClose(); }

// Reached from the close handler and from EndRunningProgram. The timer is stopped first because
// messages are processed below and a tick would use objects that are being released.
void TFormMain::ReleaseAtClose() {
  Timer1->SetEnabled(false);
  FApplicationIsTerminating = true;
  TCursorGuard hourglass;
  Application->ProcessMessages();
  // Shared by the normal and the failing path, so the award table, the list of award IDs and the
  // engine sessions are released exactly once on either.
  const auto release = [this] {
    FreeMemTableAward();
    aListOfNewAwardIDs.Clear();
    ReleaseSharedObjects();
  };
  try {
    // The record and list windows go while the data modules they read are
    // still open.
    if (FFormManager != nullptr && !FReleased) {
      FFormManager->CloseAllWindows();
      FFormManager->CloseAllLists();
    }
    DeleteDatabaseEngineTempFiles();
  } catch (...) {
    // Deleting the temporary files may fail; everything is released before the exception goes on
    // to the caller.
    release();
    throw;
  }
  release();
}

// Ends the program without the close query, so neither the exit question nor the log-out there
// takes place. The minute timer therefore calls LogoutUser before this, while the tables are still
// open.
void TFormMain::EndRunningProgram() {
  Hide();
  try {
    ReleaseAtClose();
  } catch (const std::exception&) {
    // Ending goes on: nothing is left to release.
  }
  // Outside the try block, so the program ends even if the release failed.
  TerminateProgram();
}

void TFormMain::AddLineToLogMemo(const std::string& aLine) {
  // Works on a copy of the memo's lines, which has to be assigned back for the new line to appear.
  TStringList lines = cxMemo1->Lines();
  lines.Add(aLine);
  cxMemo1->SetLines(lines);
}

void TFormMain::ClearLogMemo() { cxMemo1->SetLines(TStringList()); }

std::vector<std::string> TFormMain::LogMemoLines() const {
  const TStringList lines = cxMemo1->Lines();
  std::vector<std::string> result;
  for (int i = 0; i < lines.Count(); ++i) result.push_back(lines[i]);
  return result;
}

// ---- the actions

void TFormMain::ActionExitExecute(TPersistent*) { Close(); }

void TFormMain::ActionCloseAllExecute(TPersistent*) {
  if (FFormManager != nullptr) {
    FFormManager->CloseAllWindows();
    FFormManager->CloseAllLists();
  }
}

void TFormMain::ActionCloseAllUpdate(TPersistent*) { ActionCloseAll->SetEnabled(FWindowsList.Count() > 0); }

void TFormMain::ActionAdministratorOnlyUpdate(TPersistent* Sender) {
  if (auto* action = dynamic_cast<TAction*>(Sender))
    action->SetVisible(CurrentAccountType() == "Administrator" && IsPrimaryDatabase());
}

void TFormMain::ActionShowUsersLoggedInExecute(TPersistent*) {
  // Tests the same conditions as the action's update handler, so the list stays closed to other
  // accounts however the action is started.
  if (CurrentAccountType() != "Administrator" || !IsPrimaryDatabase()) return;
  ShowUsersLoggedIn();
}

void TFormMain::ActionSwitchUsersExecute(TPersistent*) {
  // Keeps the minute timer from taking the log-out below for a reset of the accounts by someone
  // else.
  FSwitchUserWasInvoked = true;
  StatusBar1->Panels(UserPanel)->SetText("");
  SelectFirstMainTab();
  if (FFormManager != nullptr) {
    // Windows close before the log-out, while the user they belong to is still the current one.
    FFormManager->CloseAllWindows();
    FFormManager->CloseKioskForm();
  }
  Application->ProcessMessages();
  LogoutUser();
  Hide();
  // The kiosk state of the previous user is undone before the login, since the next account may be
  // an ordinary one.
  FInKioskMode = false;
  HideMainFormComponentsForKioskMode(false);
  ShowLoginDialog();
  // A failed login has already shut the program down, so the layout and the window must not be
  // touched.
  if (FProgramEnded) return;
  // The rights and the layout follow the account that has just logged in, and both are applied
  // before the window is shown again.
  if (FFormManager != nullptr) FFormManager->ApplySecurityToAdminForm();
  InitializeMainFormLayout();
  Show();
  MainFormIsLoading = false;
  SetFormCaption();
  if (FNeedToInvokeKioskMode) {
    HideMainFormComponentsForKioskMode(true);
    Application->ProcessMessages();
    InvokeKioskMode();
    if (!FProgramEnded) EmbedKioskForm();
  }
}

void TFormMain::ActionInvokeMaintenanceModeExecute(TPersistent*) {
  // Invoking logs every other user off: an administrator of the Primary
  // only, whatever shows the action.
  if (CurrentAccountType() != "Administrator" || !IsPrimaryDatabase() || DM1() == nullptr) return;
  // Collected before the question because its text lists the users who would be logged out.
  const std::string users = LoggedInUserLines("   - ");
  if (!FInMaintenanceMode) {
    const std::string question =
        std::string("Are you sure you want to invoke the Maintenance Mode and log out all other users?") + LineBreak +
        LineBreak + "Explanation: " + LineBreak +
        "If you answer \"Yes\", then in about one minute all users will get a message explaining that the database "
        "administrator needs to shut down the database to perform maintenance operations and that they should save "
        "their work and exit the database within 5 minutes. If users do not log out on their own, they will be "
        "logged out automatically. (Note: You will see this same message but you can disregard it because you as "
        "the Admin who initiated the Maintenance Mode will not be logged out.)" +
        LineBreak + LineBreak +
        "You will of course want to wait at least 6 minutes or until you see that all users have logged out before "
        "you begin operations such as: Backups, Optimizations, Repairs or Upgrades. You can monitor who is logged "
        "in using Tools > Show users that are logged in." +
        LineBreak + LineBreak + "Users currently logged in:  " + LineBreak + users + LineBreak + LineBreak +
        "Reminder: Once you have completed your maintenance operations you should release the Maintenance Mode "
        "using the same Tools > Maintenance Mode menu item. If you, as the Admin who invoked the Maintenance Mode, "
        "log out, the Mode is automatically released. Therefore, if you are planning to apply an update, do it "
        "immediately after you log out. ";
    if (!AskYesNo(question)) return;
    // With this false, the invoking copy waits one more tick after the other copies log themselves
    // off before it resets the accounts left over.
    FInvokedWithoutMessageDlg = false;
    FInMaintenanceMode = true;
    // A value above 0 marks this copy as the invoker in MaintenanceModeTick, which spares it from
    // being logged off. The flag in the database is what the other copies see.
    FMaintenanceModeInvokedBy = CurrentUserID();
    WriteMaintenanceFlag(true);
    SetFormCaption();
    return;
  }
  if (!AskYesNo("Are you sure you want to release the Maintenance Mode and allow users to log in?")) return;
  FInMaintenanceMode = false;
  FMaintenanceModeInvokedBy = 0;
  // Other copies read the cleared flag at their next tick, drop their countdown and restore their
  // captions.
  WriteMaintenanceFlag(false);
  SetFormCaption();
}

// ---- the minute timer

void TFormMain::Timer1Timer(TPersistent*) {
  try {
    TDM1* dm1 = DM1();
    // A tick may still arrive while the program is closing, when the tables are already gone.
    if (dm1 == nullptr || FReleased) return;
    ksdb::TKSDBTable& admin = *dm1->tblAdministration;
    // An open edit is posted before the refresh, so the refresh cannot run into a half-edited row.
    if (admin.Active() && Editing(admin)) admin.Post();
    RefreshedShared(&admin);
    if (FFormManager != nullptr) FFormManager->PostCheckInListChanges();
    ksdb::TKSDBTable& users = RefreshedShared(dm1->tblDB_User);
    admin.First();
    // The state comes from the database at each tick, which is how a copy learns that another one
    // has started or released maintenance mode.
    FInMaintenanceMode = admin.FieldByName("InMaintenanceMode")->AsBoolean();
    if (FInMaintenanceMode) {
      MaintenanceModeTick();
      return;
    }
    // A later invoke gives the full notice again.
    FNumberOfTimerLoops = 0;
    FInvokedWithoutMessageDlg = false;
    if (!FInKioskMode) SetFormCaption();
    // A row marked as logged out while this copy is running means that another copy has reset the
    // accounts. A row that cannot be found is ignored, as is the log-out of Switch Users.
    if (users.Locate("User_ID", Variant(CurrentUserID()), {}) && !users.FieldByName("Is_Logged_In")->AsBoolean() &&
        !FSwitchUserWasInvoked) {
      ShowWarningMessage("All user accounts have been reset by " + users.FieldByName("Reset_By")->AsString() + "." +
                         LineBreak + LineBreak + "The application must now terminate. You may try logging in again.");
      // The log-out needs the tables, which EndRunningProgram releases.
      LogoutUser();
      EndRunningProgram();
    }
  } catch (const std::exception&) {
    // A locked row or a lost connection: the next minute tries again.
  }
}

void TFormMain::MaintenanceModeTick() {
  // Counts the ticks spent in maintenance mode. Ticks 0 and 1 bring up the notice, 2 and 3 change
  // the caption, 4 gives the last warning, 5 logs this copy off unless it is the invoker, and from
  // 6 on the invoker resets the accounts still logged in.
  const int n = FNumberOfTimerLoops;
  const bool invoker = FMaintenanceModeInvokedBy > 0;
  const auto beginsIn = [&] {
    // The first tick announces 5 minutes, and the fourth, with n at 3, announces 2.
    SetCaption(std::string(kCaptionHead) + "ALERT! Maintenance Mode begins in " + std::to_string(5 - n) +
               " minutes * * * ");
  };
  ksdb::TKSDBTable& users = *DM1()->tblDB_User;
  if (n <= 1) {
    MakeForm<TFormMaintenanceModeMessageDlg>(Application);
    beginsIn();
    ++FNumberOfTimerLoops;
  } else {
    if (n <= 3) {
      beginsIn();
    } else if (n == 4) {
      // The two texts differ because other copies end one tick later, at 5, while the invoker
      // resets the remaining accounts two ticks later, at 6.
      SetCaption(std::string(kCaptionHead) + (invoker ? "ALERT! OTHER USERS WILL BE AUTOMATICALLY LOGGED OFF WITHIN 2 "
                                                        "Minutes * * * "
                                                      : "ALERT! YOU WILL BE AUTOMATICALLY LOGGED OFF IN 1 Minute * * * "));
    } else if (n == 5 && !(invoker && FInvokedWithoutMessageDlg)) {
      // At tick 5 an invoker has nothing to do but count on, which gives the other copies this
      // minute to leave by themselves.
      if (!invoker) {
        SetCaption(std::string(kCaptionHead) +
                   "ALERT! YOU ARE NOW BEING LOGGED OFF SO THAT DATABASE MAINTENANCE CAN BEGIN * * *");
        // Paints the caption before the five-second pause; the pause gives the user time to read
        // it.
        Application->ProcessMessages();
        Application->Sleep(5000);
        LogoutUser();
        EndRunningProgram();
        // The tables have been released, so the refresh and the caption update below must not run.
        return;
      }
    } else {
      // Reached at tick 6 and at later ones, so an account that logs in again during maintenance
      // is reset too. The current user is excluded by the where clause.
      ksdb::TKSDBQuery reset(nullptr);
      reset.SetDatabaseName(RavirDatabaseName);
      reset.SetSQL(
          "update DB_User set Is_Logged_In = False, Last_Logout = :vNow, Reset_By = :vReset_By "
          "where User_ID <> :vUserID and Is_Logged_In = True ");
      reset.ParamByName("vNow")->SetAsDateTime(Application->Now());
      // The name stored here is the one the reset copy shows in its "accounts have been reset by"
      // message.
      reset.ParamByName("vReset_By")->SetAsString(CurrentUserScreenName());
      reset.ParamByName("vUserID")->SetAsInteger(CurrentUserID());
      reset.ExecSQL();
      // The update went straight to the database, so the shared table has to be read again to show
      // it.
      users.Refresh();
      if (invoker)
        SetCaption(std::string(kCaptionHead) +
                   "All users have been logged off, you may begin maintenance operations * * *");
      StatusBar1->Panels(UserPanel)->SetText("User: " + DoubleAmpersands(CurrentUserFullName()));
    }
    users.Refresh();
    ++FNumberOfTimerLoops;
  }
  // Leaves the countdown caption alone, because maintenance mode is on, and renews the status bar
  // with the number of users still logged in.
  SetFormCaption();
  Application->ProcessMessages();
}

}  // namespace ks
