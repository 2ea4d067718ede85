#include "app/maintenance/database_utilities_dialog.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/foundation/app_settings.h"
#include "app/foundation/browse_folder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/log_report.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/kept_query.h"
#include "app/main/main_routines.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

const char* const kCaptionPrefix = "Database Utilities: ";
const char* const kGatedCaption = "Database Utilities: ** disabled because more than 1 user is logged in **";
const char* const kGatedStatus =
    "<<< Functions are disabled because more than one user is logged in. Click Tools > Invoke Maintenance Mode. >>>";
const char* const kInvalidFilename =
    "An invalid character such as: \":\", \"\\\", or \"/\" has been typed. \rDo not specify any drive letter or path "
    "in this field, and do \rnot type any date as it will be appended automatically.";
const char* const kTypedDataFolder =
    "Do not create the backup file in your Keystead\\Data folder. Please select another location. ";
const char* const kBrowsedDataFolder =
    "You should not create the backup file in the same folder \r\nas your live data. Please select another "
    "destination.";
const char* const kBrowsedTooLong =
    "The Backup Path string cannot exceed 100 characters.\r\nPlease select another location for the backup file.";
const char* const kInvalidRestorePath = "The Restore Path is invalid. The folder specified must already exist.";
// Compared with std::string::size, so it counts bytes: a path of 100 passes and one of 101 is
// refused.
constexpr size_t kMaxBackupPathLength = 100;

// The same folder, also through a trailing "/" or a symbolic link.
bool SameFolder(const std::string& a, const std::string& b) {
  // A blank path matches nothing, so leaving the Backup Path empty does not raise the data folder
  // error.
  if (Trim(a).empty() || Trim(b).empty()) return false;
  std::error_code ea, eb;
  // weakly_canonical resolves links in the part of the path that exists and accepts a missing
  // tail, so a folder not yet created can be compared too.
  const fs::path pa = fs::weakly_canonical(fs::path(Trim(a)), ea);
  const fs::path pb = fs::weakly_canonical(fs::path(Trim(b)), eb);
  // If either path cannot be resolved, the trimmed texts must match exactly.
  if (ea || eb) return Trim(a) == Trim(b);
  auto text = [](fs::path p) {
    // lexically_normal keeps a trailing slash, so "/data/" and "/data" would still differ without
    // the loop below. Its size test keeps the root "/" from becoming empty.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  return text(pa) == text(pb);
}

// Opens the table on first use and leaves it open for later callers. FormShow looks for the file
// with HasAdministrationFile before it comes here.
ksdb::TKSDBTable& Administration() {
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) admin.Open();
  return admin;
}

}  // namespace

TDatabaseUtilitiesState& DatabaseUtilitiesState() {
  static TDatabaseUtilitiesState state;
  return state;
}

// Dividing by 6 gives tenths of a minute, which are rounded and then scaled down: 90 seconds give
// 15 and so "1.5", 20 seconds give 3.33, then 3 and so "0.3".
std::string ElapsedMinutesText(double Seconds) { return FloatToStr(std::round(Seconds / 6.0) / 10.0); }

// A slash would be read as a folder separator in a file name. Other separators that the date
// format may use are left as they are.
std::string DateTextForFileNames(TDateTime Moment) {
  std::string text = DateToStr(Moment);
  for (char& c : text) {
    if (c == '/') c = '-';
  }
  return text;
}

void TFormDatabaseUtilitiesDlg::Created() {
  FSettingUpForm = true;
  // Remembered at creation, before a restore can point the shared database at another folder;
  // ReopenDatabase comes back to this value.
  DatabaseUtilitiesState().DataFolder = DataPath();
  cxLabelMessage->SetCaption("");
  cxMemo1->SetText("");
  Table1->OnVerifyLog = [this](TPersistent* s, const std::string& m) { Table1VerifyLog(s, m); };
  Table1->OnRepairLog = [this](TPersistent* s, const std::string& m) { Table1RepairLog(s, m); };
}

// Names are compared in upper case, so the file is found in any casing on a case-sensitive disk
// too. The error_code forms do not throw for a missing or unreadable folder: the loop ends and the
// answer is false.
bool TFormDatabaseUtilitiesDlg::HasAdministrationFile() const {
  const std::string folder = DatabaseUtilitiesState().DataFolder;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (UpperCase(it->path().filename().string()) == "ADMINISTRATION.DAT") return true;
  }
  return false;
}

// Turns the mode flags into caption, tabs and first page. The order of the tests matters, because
// flags combine: FIsOptimizeAndRepair with FIsRepairOnly must reach the Repair branch before the
// general Optimize and Repair one. With no flag set, the last branch shows all five tabs.
void TFormDatabaseUtilitiesDlg::ApplyMode() {
  TTabSheet* const all[] = {cxTabSheetBackup, cxTabSheetRestore, cxTabSheetOptimize, cxTabSheetRepair, cxTabSheetLog};
  std::vector<TTabSheet*> shown;
  std::string caption;
  TTabSheet* active = nullptr;
  bool dependsOnAdministration = false;
  if (FIsBackupAndRestore) {
    caption = "Backup and Restore";
    shown = {cxTabSheetBackup, cxTabSheetRestore, cxTabSheetLog};
    active = cxTabSheetBackup;
    dependsOnAdministration = true;
    // The tab stays visible for other accounts but is disabled; cxPageControl1Change sends the
    // user back from it.
    cxTabSheetRestore->SetEnabled(CurrentAccountType() == "Administrator");
  } else if (FIsBackupOnly) {
    caption = "Backup";
    shown = {cxTabSheetBackup, cxTabSheetLog};
    active = cxTabSheetBackup;
    dependsOnAdministration = true;
  } else if (FIsRestoreOnly) {
    caption = "Restore";
    shown = {cxTabSheetRestore, cxTabSheetLog};
    active = cxTabSheetRestore;
  } else if (FIsOptimizeAndRepair && FIsOptimizeOnly) {
    caption = "Optimize";
    shown = {cxTabSheetOptimize, cxTabSheetLog};
    active = cxTabSheetOptimize;
  } else if (FIsOptimizeAndRepair && FIsRepairOnly) {
    caption = "Repair";
    shown = {cxTabSheetRepair, cxTabSheetLog};
    active = cxTabSheetRepair;
  } else if (FIsOptimizeAndRepair) {
    caption = "Optimize and Repair";
    shown = {cxTabSheetOptimize, cxTabSheetRepair, cxTabSheetLog};
    active = cxTabSheetOptimize;
  } else if (FIsRepairOnly) {
    caption = "Repair";
    shown = {cxTabSheetRepair, cxTabSheetLog};
    active = cxTabSheetRepair;
  } else {
    shown = {all[0], all[1], all[2], all[3], all[4]};
    active = cxTabSheetOptimize;
    dependsOnAdministration = true;
  }
  // Without Administration.DAT there is no usable data to back up, so these modes shrink to the
  // Restore tab alone. It is enabled whatever the account type, which overrides the administrator
  // test above.
  if (dependsOnAdministration && !HasAdministrationFile()) {
    shown = {cxTabSheetRestore};
    active = cxTabSheetRestore;
    cxTabSheetRestore->SetEnabled(true);
  }
  SetCaption(kCaptionPrefix + caption);
  // Each sheet is set explicitly, shown or hidden, so that nothing remains from an earlier call
  // with other flags.
  for (TTabSheet* sheet : all) {
    bool visible = false;
    for (TTabSheet* s : shown) visible = visible || s == sheet;
    sheet->SetTabVisible(visible);
  }
  cxPageControl1->SetActivePage(active);
  // Gives cxPageControl1Change a page to return to if the very first tab change is refused.
  FPreviousPage = active;
}

void TFormDatabaseUtilitiesDlg::FormShow(TPersistent*) {
  // Stays true until the fields are filled, so that
  // cxButtonEditRestorePathPropertiesEditValueChanged ignores the values set below.
  FSettingUpForm = true;
  TMainWindowRoutines* main = FormMain();
  const bool hasAdministration = HasAdministrationFile();
  if (hasAdministration && DM1() != nullptr) Administration();
  ApplyMode();
  // The last term covers the mode without flags, where ApplyMode shows all tabs and the backup
  // fields are needed as well.
  const bool backupModes = FIsBackupAndRestore || FIsBackupOnly ||
                           (!FIsRestoreOnly && !FIsOptimizeAndRepair && !FIsRepairOnly);
  if (backupModes) {
    cxButtonEditBackupPath->SetText(BackupPath());
    if (hasAdministration && DM1() != nullptr) {
      if (main != nullptr) FMoreThanOneUserLoggedIn = main->GetCountOfUsersLoggedIn() > 1;
      ksdb::TKSDBTable& admin = Administration();
      // The path from BackupPath() takes precedence; the Administration record fills the field
      // when that one is empty.
      if (cxButtonEditBackupPath->Text().empty()) {
        cxButtonEditBackupPath->SetText(admin.FieldByName("Backup_Path")->AsString());
      }
      cxButtonEditRestorePath->SetText(admin.FieldByName("Data_Path")->AsString());
      ShowDaysSinceLastBackup();
      ShowDaysSinceLastOptimize();
    }
  }
  if (FIsOptimizeAndRepair && FIsOptimizeOnly && hasAdministration) ShowDaysSinceLastOptimize();
  if (FIsOptimizeAndRepair && main != nullptr) FMoreThanOneUserLoggedIn = main->GetCountOfUsersLoggedIn() > 1;
  // At most seven characters are taken and the dots dropped, so a version text of "1.2.345" would
  // end the file name with "v12345".
  const std::string version = Version().substr(0, 7);
  std::string digits;
  for (char c : version) {
    if (c != '.') digits += c;
  }
  cxTextEditBackupFilename->SetText((IsPrimaryDatabase() ? "KS Backup v" : "KS Backup of Secondary DB v") + digits);
  // Must follow ApplyMode: it reads the active page, and with several users logged in it replaces
  // the caption ApplyMode has set.
  UpdateControls();
  FSettingUpForm = false;
  BringToFront();
}

void TFormDatabaseUtilitiesDlg::cxPageControl1Change(TPersistent*) {
  // A tab shown but disabled (the restore for an account that is not an
  // administrator) cannot be opened.
  TTabSheet* page = cxPageControl1->ActivePage();
  if (page != nullptr && !page->Enabled() && FPreviousPage != nullptr && FPreviousPage != page) {
    cxPageControl1->SetActivePage(FPreviousPage);
    return;
  }
  // Reached for accepted pages alone, so a refused tab does not become the page to return to.
  FPreviousPage = page;
}

// Applies the active tab's rule for Start, then the rule for several users. On the Log tab no rule
// matches, so Start keeps its state from before.
void TFormDatabaseUtilitiesDlg::UpdateControls() {
  TTabSheet* page = cxPageControl1->ActivePage();
  if (page == cxTabSheetBackup) {
    cxButtonStart->SetEnabled(!cxButtonEditBackupPath->Text().empty() && !cxTextEditBackupFilename->Text().empty());
  } else if (page == cxTabSheetRestore) {
    // FBackupInfoRead is part of the condition because a file name alone does not show that the
    // file is a readable backup.
    cxButtonStart->SetEnabled(!cxButtonEditBackupFileToRestore->Text().empty() &&
                              !cxButtonEditRestorePath->Text().empty() && FBackupInfoRead);
  } else if (page == cxTabSheetOptimize) {
    // The current Club Year must equal the latest one. On a mismatch the message box appears on
    // each call while the Optimize tab is active, so extra calls to UpdateControls are visible to
    // the user.
    const std::string latest = TClubCalendarRoutines::GetLatestClubSessionClubYear();
    if (CurrentClubYear() != latest) {
      const std::string text =
          "The Optimize procedure may only be run when the latest Club Year of " + latest +
          " is selected as the Current Club Year.";
      SetStatus(text);
      ShowErrorMessage(text +
                       " \r\rNote: If you are SURE you have the correct Current Club Year selected, go to Admin > "
                       "Generic Lookups and select the Club Years category and examine the Logical_Order values.");
      cxButtonStart->SetEnabled(false);
    } else {
      cxButtonStart->SetEnabled(true);
    }
  } else if (page == cxTabSheetRepair) {
    cxButtonStart->SetEnabled(true);
  }
  // Has to come after the tab rules, since it takes back a Start they may have enabled. The path
  // fields are disabled here and not enabled again by this function.
  if (FMoreThanOneUserLoggedIn) {
    cxButtonStart->SetEnabled(false);
    cxButtonEditBackupPath->SetEnabled(false);
    cxButtonEditBackupFileToRestore->SetEnabled(false);
    cxButtonEditRestorePath->SetEnabled(false);
    SetCaption(kGatedCaption);
    SetStatus(kGatedStatus);
  }
  cxButtonSaveTheLog->SetEnabled(!cxMemo1->Text().empty());
}

void TFormDatabaseUtilitiesDlg::ShowDaysSinceLastBackup() {
  const TDateTime last = Administration().FieldByName("Last_Backup")->AsDateTime();
  // TDateTime counts days with the time as fraction, so this gives full 24-hour periods and not
  // calendar days: 10.25 minus 8.75 is 1.5, shown as 1.
  const int days = static_cast<int>(std::floor(static_cast<double>(UiNow()) - static_cast<double>(last)));
  PanelBackupHeader->SetCaption("It has been " + std::to_string(days) + " days since the last backup");
}

void TFormDatabaseUtilitiesDlg::ShowDaysSinceLastOptimize() {
  const TDateTime last = Administration().FieldByName("Last_Optimize")->AsDateTime();
  if (static_cast<double>(last) <= 1.0) {
    PanelOptimizeHeader->SetCaption("Optimization has not been performed");
    return;
  }
  // A stamp just written reads back to the millisecond, a hair after the
  // moment it was taken: no day has passed.
  const int days =
      std::max(0, static_cast<int>(std::floor(static_cast<double>(UiNow()) - static_cast<double>(last))));
  PanelOptimizeHeader->SetCaption("It has been " + std::to_string(days) + " days since the last optimization");
}

void TFormDatabaseUtilitiesDlg::AddLogLine(const std::string& aLine) {
  cxMemo1->SetText(WithLogLine(cxMemo1->Text(), aLine));
}

TStringList TFormDatabaseUtilitiesDlg::LogLines() const {
  return LogTextLines(cxMemo1->Text());
}

void TFormDatabaseUtilitiesDlg::SetStatus(const std::string& aText) {
  cxLabelMessage->SetCaption(aText);
  // Lets the new text be painted during a run that holds the main thread. Waiting clicks are
  // handled here too, so event handlers of this window can run inside this call.
  if (Application != nullptr) Application->ProcessMessages();
}

// ---- Backup tab fields

void TFormDatabaseUtilitiesDlg::cxButtonEditBackupPathPropertiesButtonClick(TPersistent*) {
  // The window gives up its stay-on-top style while the chooser is open, as it could otherwise
  // cover it.
  SetFormStyle(TFormStyle::fsNormal);
  const std::string chosen = BrowseForFolderFromHome("Select the destination folder for the Backup file");
  SetFormStyle(TFormStyle::fsStayOnTop);
  // A cancelled choice returns an empty text and keeps the present path. A refused folder clears
  // the field, and UpdateControls then disables Start on the Backup tab.
  if (!chosen.empty()) {
    if (SameFolder(chosen, DatabaseUtilitiesState().DataFolder)) {
      ShowErrorMessage(kBrowsedDataFolder);
      cxButtonEditBackupPath->SetText("");
    } else if (chosen.size() > kMaxBackupPathLength) {
      ShowErrorMessage(kBrowsedTooLong);
      cxButtonEditBackupPath->SetText("");
    } else {
      cxButtonEditBackupPath->SetText(chosen);
    }
  }
  UpdateControls();
}

void TFormDatabaseUtilitiesDlg::CheckBackupPath() {
  if (!SameFolder(cxButtonEditBackupPath->Text(), DatabaseUtilitiesState().DataFolder)) return;
  ShowErrorMessage(kTypedDataFolder);
  cxButtonEditBackupPath->SetText("");
  if (cxButtonEditBackupPath->CanFocus()) cxButtonEditBackupPath->SetFocus();
}

void TFormDatabaseUtilitiesDlg::cxButtonEditBackupPathExit(TPersistent*) {
  // The check comes first because it may empty the field that UpdateControls reads.
  CheckBackupPath();
  UpdateControls();
}

// Reports the character but leaves the text for the user to correct. As it is called on key up,
// the message returns with each key released while the character is still there.
void TFormDatabaseUtilitiesDlg::CheckBackupFilename() {
  if (cxTextEditBackupFilename->Text().find_first_of(":\\/") == std::string::npos) return;
  ShowErrorMessage(kInvalidFilename);
  if (cxTextEditBackupFilename->CanFocus()) cxTextEditBackupFilename->SetFocus();
}

void TFormDatabaseUtilitiesDlg::cxTextEditBackupFilenameKeyUp(TPersistent*, TKey&, TShiftState) {
  CheckBackupFilename();
}

void TFormDatabaseUtilitiesDlg::cxTextEditBackupFilenameExit(TPersistent*) { UpdateControls(); }

// ---- Restore tab fields

void TFormDatabaseUtilitiesDlg::cxButtonEditBackupFileToRestorePropertiesButtonClick(TPersistent*) {
  TOpenDialog chooser(nullptr);
  chooser.InitialDir = HomeFolder();
  chooser.Title = "Select the backup file to be restored";
  chooser.Filter = "Database Backup Files (*.bkp) | *.bkp";
  SetFormStyle(TFormStyle::fsNormal);
  const bool chosen = chooser.Execute();
  SetFormStyle(TFormStyle::fsStayOnTop);
  if (chosen) {
    // ReadBackupInfo and RunRestore work from this member and not from the edit field, so it must
    // be set before the header is read.
    FFilenameToRestore = chooser.FileName;
    cxButtonEditBackupFileToRestore->SetText(FFilenameToRestore);
    ReadBackupInfo();
  }
  UpdateControls();
}

void TFormDatabaseUtilitiesDlg::cxButtonEditBackupFileToRestoreKeyDown(TPersistent*, TKey& Key, TShiftState) {
  // Enter reads the header even if the name is unchanged, so a file that failed before can be
  // tried again.
  if (Key != VK_RETURN) return;
  FFilenameToRestore = cxButtonEditBackupFileToRestore->Text();
  ReadBackupInfo();
}

void TFormDatabaseUtilitiesDlg::cxButtonEditBackupFileToRestoreExit(TPersistent*) {
  // A file typed and left without Enter is read as well, so that Start
  // never runs on a file whose header nobody read.
  if (cxButtonEditBackupFileToRestore->Text() != FFilenameToRestore) {
    // Reached just when the text differs from the last name taken over, so a file already read by
    // Enter or by the chooser is not read twice. An emptied field drops the flag without an error
    // message.
    FFilenameToRestore = cxButtonEditBackupFileToRestore->Text();
    if (!FFilenameToRestore.empty()) ReadBackupInfo();
    else FBackupInfoRead = false;
  }
  UpdateControls();
}

void TFormDatabaseUtilitiesDlg::cxButtonEditRestorePathPropertiesButtonClick(TPersistent*) {
  SetFormStyle(TFormStyle::fsNormal);
  const std::string chosen = BrowseForFolderFromHome("Select the destination folder");
  SetFormStyle(TFormStyle::fsStayOnTop);
  cxButtonEditRestorePath->SetText(chosen);
  UpdateControls();
}

void TFormDatabaseUtilitiesDlg::cxButtonEditRestorePathPropertiesEditValueChanged(TPersistent*) {
  // Values that FormShow fills in are no change by the user and must not mark the stored data path
  // for an update.
  if (FSettingUpForm) return;
  if (TMainWindowRoutines* main = FormMain()) main->FNeedToUpdateAdminDataPath = true;
}

void TFormDatabaseUtilitiesDlg::cxButtonEditRestorePathExit(TPersistent*) { UpdateControls(); }

// ---- the Start frame

std::string TFormDatabaseUtilitiesDlg::ClosingLine() {
  // A difference of TDateTime values is in days, hence the factor of 86400 seconds: 0.0625 of a
  // day is 5400 seconds, written as 90 minutes.
  const double seconds = (static_cast<double>(UiNow()) - static_cast<double>(DatabaseUtilitiesState().StartTime)) * 86400.0;
  return "Processing Ended: " + DateTimeToStr(UiNow()) + "  Elapsed time: " + ElapsedMinutesText(seconds) +
         " minutes";
}

void TFormDatabaseUtilitiesDlg::cxButtonStartClick(TPersistent*) {
  DatabaseUtilitiesState().StartTime = UiNow();
  cxButtonCancel->SetCaption("Cancel");
  // With mrNone a click does not close the modal window during the run; cxButtonCancelClick then
  // just records the request.
  cxButtonCancel->ModalResult = mrNone;
  FRunning = true;
  // Kept queries are released and an open transaction is committed before the run, since the runs
  // may close tables or the whole database.
  TKeptQuery::ReleaseAll();
  if (TDM0* dm0 = DM0(); dm0 != nullptr && dm0->KSDBDatabase1->InTransaction()) dm0->KSDBDatabase1->Commit(true);
  try {
    RunActiveTab();
  } catch (...) {
    // The run's own handlers did not take it: the frame still ends, and
    // maintenance mode goes, before the application shows the error.
    EndRunFrame(true);
    // RunRestore may already have released the mode in its own handler, so the flag is tested
    // first. An error from the release is swallowed to let the rethrow below carry the original
    // one.
    if (TMainWindowRoutines* main = FormMain(); main != nullptr && main->FInMaintenanceMode) {
      try {
        main->ReleaseMaintenanceModeWithoutMessageDlg();
      } catch (const std::exception&) {
      }
    }
    throw;
  }
  EndRunFrame(!FRestoreRefused);
}

void TFormDatabaseUtilitiesDlg::RunActiveTab() {
  // Cleared for each run; a refusal left from an earlier restore would suppress the closing line
  // of the next run.
  FRestoreRefused = false;
  TMainWindowRoutines* main = FormMain();
  TTabSheet* page = cxPageControl1->ActivePage();
  if (page == cxTabSheetBackup) {
    if (main != nullptr) main->InvokeMaintenanceModeWithoutMessageDlg();
    RunBackup();
    if (cxCheckBoxIncludeEXE->Checked()) CopyExecutable();
  } else if (page == cxTabSheetRestore) {
    std::error_code ec;
    const std::string path = cxButtonEditRestorePath->Text();
    // Checked before maintenance mode is invoked, so a refusal has nothing to undo. The error_code
    // form makes an unreadable path count as invalid instead of throwing.
    if (path.empty() || !fs::is_directory(path, ec)) {
      ShowErrorMessage(kInvalidRestorePath);
      if (cxButtonEditRestorePath->CanFocus()) cxButtonEditRestorePath->SetFocus();
      FRestoreRefused = true;
      return;
    }
    if (main != nullptr) main->InvokeMaintenanceModeWithoutMessageDlg();
    // RunRestore releases maintenance mode itself, unlike the optimize and repair branches, which
    // release it after their run returns.
    RunRestore();
  } else if (page == cxTabSheetOptimize) {
    if (main != nullptr) main->InvokeMaintenanceModeWithoutMessageDlg();
    RunOptimizeProcedure();
    if (main != nullptr) main->ReleaseMaintenanceModeWithoutMessageDlg();
  } else if (page == cxTabSheetRepair) {
    if (main != nullptr) main->InvokeMaintenanceModeWithoutMessageDlg();
    RunRepair();
    if (main != nullptr) main->ReleaseMaintenanceModeWithoutMessageDlg();
  }
}

// Called on success and on failure alike. FRunning goes first so that a later click is no longer
// taken as a cancel request, and the closing line precedes UpdateControls, which enables the save
// button when the log has text.
void TFormDatabaseUtilitiesDlg::EndRunFrame(bool WriteClosingLine) {
  FRunning = false;
  if (WriteClosingLine) AddLogLine(ClosingLine());
  cxButtonCancel->SetCaption("Close");
  cxButtonCancel->ModalResult = mrCancel;
  cxButtonCancel->SetEnabled(true);
  BringToFront();
  UpdateControls();
  if (Application != nullptr) Application->ProcessMessages();
}

void TFormDatabaseUtilitiesDlg::cxButtonCancelClick(TPersistent*) {
  if (FRunning) DatabaseUtilitiesState().CancelRequested = true;
}

bool TFormDatabaseUtilitiesDlg::CancelConfirmed(const std::string& aQuestion) {
  if (Application != nullptr) Application->ProcessMessages();
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  if (!state.CancelRequested) return false;
  if (AskYesNo(aQuestion)) {
    if (TDM0* dm0 = DM0(); dm0 != nullptr && dm0->KSDBDatabase1->InTransaction()) dm0->KSDBDatabase1->Commit(true);
    cxProgressBar1->SetPosition(0);
    FLoopCancelled = true;
    return true;
  }
  state.CancelRequested = false;
  return false;
}

void TFormDatabaseUtilitiesDlg::CloseEveryDataSet() {
  Table1->Close();
  Query1->Close();
  Query2->Close();
  Query3->Close();
  TKeptQuery::ReleaseAll();
  if (TDM1* dm1 = DM1()) dm1->CloseAllDataSets();
}

void TFormDatabaseUtilitiesDlg::ReopenDatabase() {
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  const std::string folder = DatabaseUtilitiesState().DataFolder;
  // The database may still be open on the Restore Path, so it is closed before its directory is
  // changed.
  if (db.Connected()) db.Close();
  db.SetDatabaseName(RavirDatabaseName);
  db.SetDirectory(folder);
  db.Open();
  // Follows the open, so that a failing open throws before the program's data path is changed.
  SetDataPath(folder);
  if (db.Session() != nullptr) db.Session()->SetPrivateDir(TempPath());
}

// ---- the log

void TFormDatabaseUtilitiesDlg::cxButtonSaveTheLogClick(TPersistent*) {
  SetFormStyle(TFormStyle::fsNormal);
  // After a restore the proposed name reads like "KS Database Restore Log 3-15-2024.txt", the date
  // depending on the short date format.
  SaveDialog1->FileName = "KS Database " + FLastAction + " Log " + DateTextForFileNames(UiNow()) + ".txt";
  const bool chosen = SaveDialog1->Execute();
  if (chosen) SaveLogLinesToFile(LogLines(), SaveDialog1->FileName);
  BringToFront();
  SetFormStyle(TFormStyle::fsStayOnTop);
}

// ---- closing

void TFormDatabaseUtilitiesDlg::FormClose(TPersistent*, TCloseAction&) {
  TMainWindowRoutines* main = FormMain();
  if (main != nullptr) main->FOkToRunUpdates = false;
  Query1->Close();
  Query2->Close();
  Table1->Close();
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  // With no work done in this program run the database has not been moved or closed by this
  // window, so there is nothing to bring back.
  if (!state.WorkDone) return;
  if (TDM0* dm0 = DM0()) {
    ksdb::TKSDBDatabase& db = *dm0->KSDBDatabase1;
    // A run can end with the database closed, while the rest of the program expects it open.
    if (!db.Connected()) {
      db.Open();
      if (db.Session() != nullptr) db.Session()->SetPrivateDir(TempPath());
    }
  }
  // A restore has closed the other windows and leads to the end of the program, so there are no
  // lists to refresh.
  if (state.RestoreRan || FIsRepairOnly) return;
  if (main != nullptr) main->SetStatusBar();
  if (TFormManager* manager = FormManager()) manager->RefreshAllOpenLists();
}

void RegisterDatabaseUtilitiesDialog() {
  // Registers a factory, so that the form manager can create the window from its class name and
  // openers need not know this type.
  TFormManager::RegisterDialogClass(DatabaseUtilitiesDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormDatabaseUtilitiesDlg>(Owner);
  });
}

}  // namespace ks
