// The backup of every table of the DATA folder into one backup file, and
// the copy of the program file beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

// Shown by RunBackup only when the verification reported an error; a No ends the backup before any
// file is written.
const char* const kBackupQuestion =
    "The Backup procedure tries to verify the integrity of all tables before creating the backup file. An error was "
    "encountered during the verification. \r\rAre you sure you want to proceed with the backup?\r\rRecommendation: "
    "Answer \"Yes\" to finish the backup but DO NOT rely on it. After the backup completes, immediately run the "
    "REPAIR utility, then exit the database and log back in and run the Backup procedure again. If you still "
    "encounter errors, contact Tech Support.";

std::string VersionDigits() {
  std::string digits;
  for (char c : Version().substr(0, 7)) {
    if (c != '.') digits += c;
  }
  return digits;
}

// Copies From to To with From's mode bits; never replaces an existing To.
// False on any failure.
bool CopyFileExclusively(const std::string& From, const std::string& To) {
  const int in = open(From.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (fstat(in, &st) != 0) {
    close(in);
    return false;
  }
  // O_EXCL makes the check for an existing file and the creation one step, so a file that appears
  // after the caller's own check is still not overwritten.
  const int out = open(To.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    // A write may take fewer bytes than it was given. If 40000 of 65536 bytes are taken, the next
    // round writes the remaining 25536 from that offset.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // The creation's mode is masked by the umask; the copy keeps the program's.
  if (ok) ok = fchmod(out, st.st_mode & 07777) == 0;
  // Closing can report a write error that came late, so its result counts towards success.
  if (close(out) != 0) ok = false;
  close(in);
  // A partial copy is removed; left in place, it would pass for a finished one and keep
  // CopyExecutable from trying again.
  if (!ok) unlink(To.c_str());
  return ok;
}

}  // namespace

// Checks the folder, closes all datasets, verifies the tables, and then writes the backup file and
// records it. The minute timer is off while this runs, and maintenance mode must be released on
// each way out, including the early returns.
void TFormDatabaseUtilitiesDlg::RunBackup() {
  TMainWindowRoutines* main = FormMain();
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  const std::string typedPath = cxButtonEditBackupPath->Text();
  const std::string folder = Trim(typedPath);
  std::error_code ec;
  // The error code form of is_directory does not throw, so a path that cannot be read is treated
  // like one that is not a folder.
  if (folder.empty() || !fs::is_directory(folder, ec)) {
    ShowErrorMessage("The backup path is invalid. Please specify a location where the backup file can be created.");
    if (cxButtonEditBackupPath->CanFocus()) cxButtonEditBackupPath->SetFocus();
    if (main != nullptr) main->ReleaseMaintenanceModeWithoutMessageDlg();
    return;
  }
  if (main != nullptr) main->SetMinuteTimerEnabled(false);
  TCursorGuard hourglass;
  state.WorkDone = true;
  FLastAction = "Backup";
  cxButtonStart->SetEnabled(false);
  cxButtonCancel->SetEnabled(false);

  DeleteStrayFiles(true);
  SetStatus("Now closing all datasets...");
  CloseEveryDataSet();
  DeleteDatabaseEngineTempFiles(false);

  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  TStringList tables;
  // The table names are taken while the database is still open; the list is handed to the backup
  // after the database has been closed and reopened.
  db.Session()->GetTableNames(RavirDatabaseName, tables);

  if (TFormManager* manager = FormManager()) manager->CloseAllWindows();
  SetStatus("Switching to Log...");
  cxPageControl1->SetActivePage(cxTabSheetLog);
  SetStatus("Verifying the integrity of all tables...");
  RunTableVerification();
  if (state.VerificationError) {
    // The normal cursor is shown while the question waits, and the hourglass returns if the user
    // goes on.
    Screen.SetCursor(TCursor::crDefault);
    if (!AskYesNo(kBackupQuestion)) {
      cxButtonCancel->SetEnabled(true);
      if (main != nullptr) {
        main->SetMinuteTimerEnabled(true);
        main->ReleaseMaintenanceModeWithoutMessageDlg();
      }
      return;
    }
    Screen.SetCursor(TCursor::crHourGlass);
  }

  db.Close();
  const std::string description = cxTextEditDescription->Text();
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetVisible(true);
  SetStatus("Backing up data files...");
  AddLogLine("Backing up data files...");
  AddLogLine("");
  // The date is added to the typed name, so a name of "Club" gives "Club", a space, the date text
  // and ".bkp" in the chosen folder.
  const std::string fileName =
      (fs::path(folder) / (cxTextEditBackupFilename->Text() + " " + DateTextForFileNames(UiNow()) + ".bkp")).string();
  try {
    ReopenDatabase();
    SetStatus("Backing up files...");
    // The file is written outside maintenance mode.
    if (main != nullptr) main->ReleaseMaintenanceModeWithoutMessageDlg();
    CloseEveryDataSet();
    // Failure can come back as false or as an exception. Both ways enable the Cancel button again,
    // and both reach the timer and path steps at the end.
    const bool ok = db.Backup(fileName, description, 6, tables);
    if (ok) {
      SetStatus("Backup file created successfully");
      cxProgressBar1->SetVisible(false);
      ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
      if (!admin.Active()) admin.Open();
      admin.Refresh();
      admin.Edit();
      // Stamped after the file is written, so a failed backup leaves the earlier date, and the
      // backup file itself holds the administration row as it was before this run.
      admin.FieldByName("Last_Backup")->SetAsDateTime(UiNow());
      admin.FieldByName("Backup_Path")->SetAsString(typedPath);
      admin.Post();
      UpdateACurrentPath("BackupPath", typedPath);
      SetStatus("Reopening datasets and refreshing the Homepage...");
      if (main != nullptr) main->RefreshHomePageAttendance();
      SetStatus("Backup Complete");
      PanelBackupHeader->SetCaption("Backup Complete");
      AddLogLine("");
      cxProgressBar1->SetPosition(0);
    } else {
      SetStatus("Backup failed. See log for details.");
      if (main != nullptr) main->RefreshHomePageAttendance();
      cxButtonCancel->SetEnabled(true);
    }
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormDatabaseUtiltiesDlg.RunBackup: ") + e.what());
    ShowErrorMessage(std::string("The following error prevented the backup from running successfully. \r\r") +
                     e.what());
    cxButtonCancel->SetEnabled(true);
  }
  // Runs after success, failure and exception alike, so the timer does not stay off.
  if (main != nullptr) main->SetMinuteTimerEnabled(true);
  SetDataPath(state.DataFolder);
  UpdateACurrentPath("DataPath", state.DataFolder);
}

// Places one copy of the program per set of version digits beside the backups: an existing copy is
// left alone, and a new version gets a new name. Every failure ends quietly, as the copy is only
// an addition to the backup.
void TFormDatabaseUtilitiesDlg::CopyExecutable() {
  const std::string folder = Trim(cxButtonEditBackupPath->Text());
  if (folder.empty()) return;
  const std::string target = (fs::path(folder) / ("CopyOfKeystead" + VersionDigits())).string();
  std::error_code ec;
  if (fs::exists(target, ec)) return;
  // On Linux this link names the file of the running program, wherever it was started from. An
  // error gives an empty path, and nothing is copied.
  const std::string program = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec || program.empty()) return;
  CopyFileExclusively(program, target);
}

}  // namespace ks
