// The restore of a backup file's tables into the Restore Path.
#include <filesystem>
#include <system_error>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kRestoreFailed =
    "Warning! The Restore failed. Do not trust or use the database in this condition.\r\rThe application will now "
    "terminate. Please try again to restore the database using the latest backup file.  (Note: Use the "
    "\"Utilities\" button from the login screen.)";
const char* const kRestored =
    "The database was just restored. The application will terminate when you close the Utilities dialog and you "
    "will need to log back in to access the restored data.";

}  // namespace

// Reads the header of FFilenameToRestore for the Restore tab. FBackupInfoRead is dropped first, so
// a failed or throwing read leaves Start disabled the next time UpdateControls looks at that tab.
bool TFormDatabaseUtilitiesDlg::ReadBackupInfo() {
  FBackupInfoRead = false;
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  std::string description;
  TDateTime when = 0;
  TStringList tables;
  bool ok = false;
  try {
    if (!db.Connected()) db.Open();
    // The empty name is tested before the engine is asked; an empty name, a false result and an
    // exception all end in the same message.
    ok = !FFilenameToRestore.empty() && db.BackupInfo(FFilenameToRestore, description, when, tables);
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok) {
    cxTextEditRestoreDescription->SetText(description);
    FBackupInfoRead = true;
  } else {
    ShowErrorMessage("Could not read Backup Info");
    // Success does not enable Start here. That is left to UpdateControls, which also requires a
    // Restore Path.
    cxButtonStart->SetEnabled(false);
  }
  return ok;
}

// Expects RunActiveTab to have checked the folder and invoked maintenance mode. The refused table,
// the normal end and the exception handler each release that mode again.
void TFormDatabaseUtilitiesDlg::RunRestore() {
  TMainWindowRoutines* main = FormMain();
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  if (main != nullptr) main->SetMinuteTimerEnabled(false);
  state.RestoreRan = true;
  cxButtonStart->SetEnabled(false);
  if (TFormManager* manager = FormManager()) manager->CloseAllWindows();
  SetStatus("Database Restore in progress...");
  try {
    TCursorGuard hourglass;
    // Set before the database is touched, so that FormClose opens the database again if the run
    // leaves it closed.
    state.WorkDone = true;
    cxPageControl1->SetActivePage(cxTabSheetLog);
    FLastAction = "Restore";
    cxProgressBar1->SetPosition(0);
    cxProgressBar1->SetVisible(true);

    // Datasets are closed first because the shared database object itself is then closed and
    // pointed at the Restore Path.
    CloseEveryDataSet();
    ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
    if (db.Connected()) db.Close();
    db.SetDatabaseName(RavirDatabaseName);
    db.SetDirectory(cxButtonEditRestorePath->Text());
    db.Open();
    if (db.Session() != nullptr) db.Session()->SetPrivateDir(TempPath());

    std::string description;
    TDateTime when = 0;
    TStringList tables;
    // ReadBackupInfo kept just the description, so the table names are read again; they drive both
    // the check below and the Restore call.
    db.BackupInfo(FFilenameToRestore, description, when, tables);

    // Nothing is written while another program holds one of the tables:
    // the engine would otherwise stop part-way and leave the folder half
    // restored.
    for (int i = 0; i < tables.Count(); ++i) {
      const std::string name = tables[i];
      Table1->Close();
      Table1->SetTableName(name);
      // A table that does not exist in the folder cannot be in use; with an empty folder the loop
      // skips every name.
      if (!Table1->Exists()) continue;
      // The exclusive open is a probe: it fails if someone else has the table open, and the table
      // is closed again at once.
      Table1->SetExclusive(true);
      Table1->SetReadOnly(false);
      try {
        Table1->Open();
        Table1->Close();
      } catch (const ksdb::EKSDBEngineError& e) {
        Table1->Close();
        Table1->SetExclusive(false);
        // Other engine errors go to the outer handler, which cleans up and passes them on to
        // cxButtonStartClick.
        if (e.ErrorCode() != 11013) throw;
        cxProgressBar1->SetVisible(false);
        ShowErrorMessage("Cannot restore table: " + name +
                         " because it is open or in use by another user.\r\rMake sure that all other users have "
                         "exited the database and try again.");
        if (main != nullptr) main->ReleaseMaintenanceModeWithoutMessageDlg();
        return;
      }
      Table1->SetExclusive(false);
    }
    CloseEveryDataSet();

    if (db.Restore(FFilenameToRestore, tables)) {
      if (main != nullptr) main->FDatabaseWasJustRestored = true;
      cxProgressBar1->SetVisible(false);
      // The hourglass guard is still in scope here, so the normal cursor is set by hand before a
      // message waits for the user.
      Screen.SetCursor(TCursor::crDefault);
      SetStatus("Restore Completed Successfully.");
      AddLogLine(ClosingLine());
      ShowInformationMessage(kRestored);
      // The utilities can also be reached from the login screen, where there may be no user to log
      // out.
      if (CurrentUserID() > 0 && main != nullptr) main->LogoutUser();
    } else {
      Screen.SetCursor(TCursor::crDefault);
      ShowWarningMessage(kRestoreFailed);
      if (main != nullptr) main->FDatabaseWasJustRestored = true;
    }
  } catch (...) {
    cxProgressBar1->SetVisible(false);
    if (main != nullptr) main->ReleaseMaintenanceModeWithoutMessageDlg();
    throw;
  }
  cxProgressBar1->SetVisible(false);
  if (main != nullptr) main->ReleaseMaintenanceModeWithoutMessageDlg();
}

}  // namespace ks
