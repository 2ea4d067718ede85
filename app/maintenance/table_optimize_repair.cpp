// The optimize procedure (verification, key check, index rebuild, row
// checks, check-out flags, file clean-up), the repair of every registry
// table, the Optimize tab's option rules and the clean-up routines.
#include "app/foundation/app_settings.h"
#include "app/foundation/data_file_cleanup.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/sql_identifiers.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Shown when the verification leaves its error flag set; RunOptimizeProcedure then returns before
// a key is checked, an index rebuilt or a file deleted.
const char* const kVerificationFailed =
    "Error(s) encountered during the Table Verification procedure must be resolved before the Optimize procedure "
    "can be run. \r\rTry this:\r   1. Make sure all users are logged out of the database and then run the REPAIR "
    "utility. \r      Tip: If other users may log in meanwhile, invoke Maintenance Mode first (Tools > Invoke "
    "Maintenance Mode).\r   2. Log out and then start KSdb again but this time when you see the Log in screen, "
    "click the Utilities button and select the option to Run the REPAIR utility immediately after logging in. Then "
    "log in and after the Repair finishes, exit and restart the database and then try to run the Optimize procedure "
    "again.";

// Returns at once when there is no application object to wait through.
void Pause(uint32_t Ms) {
  if (Application != nullptr) Application->Sleep(Ms);
}

// Built afresh for each clean-up, which therefore uses the paths that DataPath and ExePath return
// at that moment.
TCleanupFolders Folders() {
  TCleanupFolders folders;
  folders.DataFolder = DataPath();
  folders.ProgramFolder = ExePath();
  return folders;
}

// The clean-up's lines into the window's log, or nowhere.
TCleanupLineSink CleanupLines(TFormDatabaseUtilitiesDlg* aWindow, bool aVerbose) {
  // A default sink stands for silence. The other one holds a bare pointer to the window, so it
  // must not outlive the window it writes to.
  if (!aVerbose) return {};
  return [aWindow](const std::string& l) { aWindow->AddLogLine(l); };
}

}  // namespace

// ---- clean-up

void TFormDatabaseUtilitiesDlg::DeleteTemp_Files(bool Verbose) {
  // The ks:: prefix picks the free function. Without it the name would find this method, which
  // hides the free one and takes other arguments. The three methods below do the same.
  ks::DeleteTemp_Files(Folders(), CleanupLines(this, Verbose));
}

void TFormDatabaseUtilitiesDlg::DeleteBackupFiles(bool Verbose) {
  ks::DeleteBackupFiles(Folders(), CleanupLines(this, Verbose));
}

void TFormDatabaseUtilitiesDlg::DeleteStrayFiles(bool Verbose) {
  ks::DeleteStrayFiles(Folders(), CleanupLines(this, Verbose));
}

void TFormDatabaseUtilitiesDlg::DeleteDatabaseEngineTempFiles(bool Verbose) {
  // This clean-up also takes two callbacks, one for the status line and one that handles waiting
  // messages, so that the window can repaint while the work goes on.
  ks::DeleteDatabaseEngineTempFiles(
      Folders(), CleanupLines(this, Verbose), [this](const std::string& s) { SetStatus(s); },
      [] {
        if (Application != nullptr) Application->ProcessMessages();
      });
}

// ---- the option rules

void TFormDatabaseUtilitiesDlg::OptionRules(TCheckBox* aClicked) {
  // Guards against re-entry: should SetChecked below raise the click handler of another box, that
  // nested call returns here, and the box the user clicked alone decides the state.
  if (FOptionRulesRunning) return;
  FOptionRulesRunning = true;
  TCheckBox* const others[] = {cxCheckBoxRebuildIndexes, cxCheckBoxHandbookVerify, cxCheckBoxVerifyServiceHistory,
                               cxCheckBoxVerifyLeaderTraining};
  // Ticking the fee box clears and disables the four others and enables the choice of club years.
  // Clearing it enables the four again, but they stay unticked, because their earlier ticks are
  // not kept.
  if (aClicked == cxCheckBoxRecalcFeeBalances) {
    const bool fees = cxCheckBoxRecalcFeeBalances->Checked();
    for (TCheckBox* box : others) {
      if (fees) box->SetChecked(false);
      box->SetEnabled(!fees);
    }
    cxRadioButtonCurrentClubYear->SetEnabled(fees);
    cxRadioButtonAllClubYears->SetEnabled(fees);
  } else {
    cxCheckBoxRecalcFeeBalances->SetEnabled(!aClicked->Checked());
    // The club-year choices follow the tick of the fee box, not whether that box is enabled.
    const bool fees = cxCheckBoxRecalcFeeBalances->Checked();
    cxRadioButtonCurrentClubYear->SetEnabled(fees);
    cxRadioButtonAllClubYears->SetEnabled(fees);
  }
  FOptionRulesRunning = false;
}

void TFormDatabaseUtilitiesDlg::cxCheckBoxRecalcFeeBalancesClick(TPersistent*) { OptionRules(cxCheckBoxRecalcFeeBalances); }
void TFormDatabaseUtilitiesDlg::cxCheckBoxRebuildIndexesClick(TPersistent*) { OptionRules(cxCheckBoxRebuildIndexes); }
void TFormDatabaseUtilitiesDlg::cxCheckBoxHandbookVerifyClick(TPersistent*) { OptionRules(cxCheckBoxHandbookVerify); }
void TFormDatabaseUtilitiesDlg::cxCheckBoxVerifyServiceHistoryClick(TPersistent* Sender) {
  // One handler serves two boxes and tells them apart by Sender; a sender other than the leader
  // training box, null included, counts as service history.
  OptionRules(Sender == cxCheckBoxVerifyLeaderTraining ? cxCheckBoxVerifyLeaderTraining : cxCheckBoxVerifyServiceHistory);
}

// ---- the OPTIMIZE TABLE loop

void TFormDatabaseUtilitiesDlg::RunOptimize() {
  // Everything is closed first because the loop opens each table exclusively, and a cursor of this
  // program still open on a table could block that.
  CloseEveryDataSet();
  DM0()->KSDBDatabase1->CloseDataSets();
  try {
    // The names are copied into memory and the query is closed before the loop starts, so no
    // cursor on the registry stays open while tables are being rebuilt. SystemTable itself is left
    // out.
    const std::vector<std::string> names = RegistryTableNames(true);
    StartTableProgress(names.size());
    for (const std::string& name : names) {
      Table1->Close();
      Table1->SetExclusive(false);
      if (!IsPlainIdentifier(name)) {
        AddLogLine("DatabaseUtilitiesDlg.RunOptimize: invalid table name " + name);
      } else {
        Table1->SetTableName(name);
        SetStatus("Optimizing and rebuilding indexes for table: " + name);
        bool free = false;
        // Opening the table exclusively and closing it again is a probe for whether it can be had
        // alone. The mode is set while the table is closed, and OPTIMIZE TABLE is tried only when
        // the probe succeeds.
        Table1->SetExclusive(true);
        Table1->SetReadOnly(false);
        try {
          Table1->Open();
          Table1->Close();
          free = true;
        } catch (const ksdb::EKSDBEngineError& e) {
          Table1->Close();
          // This code is reported as the table being in use. The user is told and the loop goes on
          // with the next table; unlike the other engine errors, it is not written to the error
          // log.
          if (e.ErrorCode() == 11013) {
            AddLogLine("Cannot optimize table: " + name + " because it is in use.");
            ShowErrorMessage("Cannot optimize table: " + name +
                             " because it is open or in use by another user.\r\nMake sure that all other users have "
                             "exited the database and try again.");
          } else {
            AddLogLine(e.what());
            WriteErrorLog("DatabaseUtilitiesDlg.RunOptimize: " + std::to_string(e.ErrorCode()) + e.what() + ".");
            ShowErrorMessage(e.what());
          }
        } catch (const std::exception& e) {
          Table1->Close();
          WriteErrorLog(std::string("DatabaseUtilitiesDlg.RunOptimize: ") + e.what() + ".");
          ShowErrorMessage(e.what());
        }
        Table1->SetExclusive(false);
        // The flag is true only after both Open and Close have returned. An error in the statement
        // itself is caught inside this block, so one table that fails does not keep the rest from
        // being optimized.
        if (free) {
          CloseEveryDataSet();
          try {
            Query2->Close();
            // A table name cannot be passed as a query parameter, so it goes into the text,
            // checked by IsPlainIdentifier above and quoted here.
            Query2->SetSQL("OPTIMIZE TABLE " + QuotedIdentifier(name) + " NOBACKUP");
            Query2->ExecSQL();
          } catch (const ksdb::EKSDBEngineError& e) {
            AddLogLine("Error trying to optimize table " + name + " " + e.what());
            WriteErrorLog("DatabaseUtilitiesDlg.RunOptimize: Error optimizing " + name + " " + e.what());
            ShowErrorMessage(e.what());
          } catch (const std::exception& e) {
            WriteErrorLog(std::string("DatabaseUtilitiesDlg.RunOptimize: ") + e.what());
            ShowErrorMessage(e.what());
          }
        }
      }
      // Steps for invalid and failed tables too, so the bar reaches its maximum, the number of
      // names, after the last one.
      cxProgressBar1->StepBy(1);
      // Asked between two tables, when no statement is running. Leaving the loop skips only the
      // remaining tables: the backup files are still deleted and the database is still reopened.
      if (CancelConfirmed("Do you want to cancel the Table Optimization procedure?")) break;
    }
    Query1->Close();
    Query2->Close();
    cxProgressBar1->SetPosition(0);
    SetStatus("Now deleting internal backup files...");
    AddLogLine("");
    AddLogLine("Checking for and deleting unneeded internal backup files in the Data folder ...");
    Pause(1000);
    DeleteBackupFiles(true);
    AddLogLine("Done.");
    ReopenDatabase();
  } catch (const std::exception& e) {
    // Reached when something outside the per-table handlers throws, such as reading the registry,
    // the file clean-up or the reopening. The error is reported and goes no further, so
    // RunOptimizeProcedure continues with its next step.
    Query1->Close();
    Query2->Close();
    Table1->Close();
    if (Application != nullptr) Application->HandleException(this, e);
    WriteErrorLog(std::string("Database Utilities.RunOptimize: ") + e.what());
    cxButtonStart->SetEnabled(true);
    cxButtonCancel->SetEnabled(true);
  }
}

// ---- the repair

void TFormDatabaseUtilitiesDlg::RunRepair() {
  TCursorGuard hourglass;
  // Start is not enabled again by this routine, as the closing message asks the user to leave the
  // utility.
  cxButtonStart->SetEnabled(false);
  cxPageControl1->SetActivePage(cxTabSheetLog);
  FLastAction = "Repair";
  // Read while the database is still open, since it is closed a few lines down. The false argument
  // keeps SystemTable in the list, so the registry is repaired as well.
  const std::vector<std::string> names = RegistryTableNames(false);
  if (TFormManager* manager = FormManager()) manager->CloseAllWindows();
  CloseEveryDataSet();
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  // Closing and reopening the database gives the repairs a fresh connection before tables are
  // taken exclusively.
  db.Close();
  SetStatus("Now closing all datasets...");
  db.Open();
  if (db.Session() != nullptr) db.Session()->SetPrivateDir(TempPath());
  StartTableProgress(names.size());
  Pause(500);
  for (const std::string& name : names) {
    try {
      Table1->Close();
      Table1->SetTableName(name);
      SetStatus("Verifying table: " + name);
      // The name and the exclusive mode are set while Table1 is closed, and RepairTable is then
      // called without an Open before it.
      Table1->SetExclusive(true);
      Table1->SetReadOnly(false);
      AddLogLine("Repairing Table: " + name);
      SetStatus("Repairing Table: " + name);
      Table1->RepairTable(true);
    } catch (const std::exception& e) {
      // A failure is logged and shown, then the loop goes on. The lines after the handler run in
      // either case, so the exclusive mode is given up before the next table.
      AddLogLine(e.what());
      WriteErrorLog(std::string("DatabaseUtilitiesDlg.RunRepair: Error: ") + e.what());
      ShowErrorMessage(std::string("Error: ") + e.what());
    }
    Table1->Close();
    Table1->SetExclusive(false);
    cxProgressBar1->StepBy(1);
    // Lets the window repaint between tables. There is no question about cancelling here, so the
    // repair goes through the whole list.
    if (Application != nullptr) Application->ProcessMessages();
  }
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetVisible(false);
  cxLabelMessage->SetColor(clYellow);
  cxLabelMessage->Transparent = false;
  SetStatus("Repair process completed. EXIT this utility and restart the database.");
  AddLogLine("");
  AddLogLine("Repair process completed. Please EXIT this utility and RESTART THE DATABASE");
  if (!db.Connected()) db.Open();
}

// ---- the optimize procedure

void TFormDatabaseUtilitiesDlg::RunRowChecks() {
  using Dlg = TFormDatabaseUtilitiesDlg;
  VerifyClubDues();
  DeleteBlankMembers();
  VerifyClubAssignments();
  CheckMissingGender();
  RunOwnHandledCheck("RunRoleVerification", &Dlg::RunRoleVerification);
  FixNullDuesPaid();
  RunOwnHandledCheck("RunClubSessionVerification", &Dlg::RunClubSessionVerification);
  VerifyPersonStatusValues();
  VerifyLeaderIdAndName();
  RunOrphanCheck();
  CheckHouseholdStatus();
  CheckAutoIncLimits();
  ResetNullCheckoutFlags();
  if (cxCheckBoxHandbookVerify->Checked()) {
    RunOwnHandledCheck("BookAndSectionIntegrityCheck", &Dlg::BookAndSectionIntegrityCheck);
    VerifyHandbookSections();
    RunOwnHandledCheck("PrimaryBookVerification", &Dlg::PrimaryBookVerification);
  }
  if (cxCheckBoxVerifyServiceHistory->Checked())
    RunOwnHandledCheck("RunServiceHistoryVerification", &Dlg::RunServiceHistoryVerification);
  if (cxCheckBoxVerifyLeaderTraining->Checked())
    RunOwnHandledCheck("RunLeaderTrainingVerification", &Dlg::RunLeaderTrainingVerification);
  if (cxCheckBoxRecalcFeeBalances->Checked()) {
    AddLogLine("");
    AddLogLine("Now beginning the Fees and Dues verification process...");
    SetStatus("Fees and Dues verification process is underway...");
    CleanUpErrantFee_PaymentAmounts();
    RecalculateUnappliedPaymentAmounts();
    RecalculateFeeBalances();
  }
}

void TFormDatabaseUtilitiesDlg::RunOptimizeProcedure() {
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  TMainWindowRoutines* main = FormMain();
  TCursorGuard hourglass;
  state.CancelRequested = false;
  FLoopCancelled = false;
  state.WorkDone = true;
  cxPageControl1->SetActivePage(cxTabSheetLog);
  FLastAction = "Optimize";
  cxButtonStart->SetEnabled(false);
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetVisible(true);
  SetStatus("Now closing all datasets...");
  if (TFormManager* manager = FormManager()) manager->CloseAllWindows();
  CloseEveryDataSet();
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  db.Close();

  AddLogLine("Optimization process started at: " + DateTimeToStr(UiNow()) + "   (using version " + Version() + ")");
  AddLogLine(" ");
  Pause(500);
  ReopenDatabase();
  CloseEveryDataSet();

  RunTableVerification();
  if (state.VerificationError) {
    ShowErrorMessage(kVerificationFailed);
    return;
  }
  VerifyPrimaryKeyValues();
  if (cxCheckBoxRebuildIndexes->Checked()) RunOptimize();
  RunRowChecks();

  // Check-out flags: a member without a flag or a key is not checked out.
  {
    TRavirQuery flags(
        "update Person set IsCheckedOut = False where IsCheckedOut is null;\n"
        "update Person set IsCheckedOut = False where Checkout_Key is null");
    flags.Exec();
  }

  AddLogLine("");
  AddLogLine("Checking for and deleting unnecessary \"temp_\" files in the Data folder ...");
  SetStatus("Checking for and deleting unnecessary \"temp_\" files in the Data folder ...");
  Pause(500);
  DeleteTemp_Files(true);
  AddLogLine("Done.");
  AddLogLine("");

  AddLogLine("Checking for and deleting stray files that don't belong in the Data folder ...");
  SetStatus("Checking for and deleting stray files that don't belong in the Data folder ...");
  DeleteStrayFiles(true);
  AddLogLine("Done.");
  AddLogLine("");

  AddLogLine("Checking for and deleting unnecessary database engine temp files...");
  SetStatus("Checking for and deleting unnecessary database engine temp files...");
  DeleteDatabaseEngineTempFiles(true);
  AddLogLine("Done.");
  AddLogLine("");

  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) admin.Open();
  admin.Refresh();
  admin.Edit();
  admin.FieldByName("Last_Optimize")->SetAsDateTime(UiNow());
  admin.Post();
  ShowDaysSinceLastOptimize();
  if (main != nullptr) main->RefreshHomePageAttendance();
  AddLogLine("");

  AddLogLine(state.CancelRequested || FLoopCancelled ? "The Table Optimization procedure was cancelled."
                                   : "Optimization completed successfully");
  AddLogLine("");
  AddLogLine("Done.");
  SetStatus("Done.");
  cxButtonSaveTheLog->SetEnabled(true);
}

}  // namespace ks
