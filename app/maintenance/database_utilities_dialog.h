// The database utilities: one modal window that backs up, restores,
// optimizes and repairs the whole database.  Its opener sets a mode, which
// chooses the tabs shown; Start puts one frame around every run (maintenance
// mode, the closing log line, Close back to "Close").  While a run goes on,
// Close reads "Cancel" and only sets the cancel request that each
// cancellable loop reads after its current table.
//
// The engine's backup and restore events reach cxProgressBar1 and cxMemo1
// through the engine data module, which finds this window by its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "layouts/TFormDatabaseUtilitiesDlg.layout.h"

namespace ks {

class TMainWindowRoutines;

// What the window remembers for the whole program run (another opening
// keeps it).
struct TDatabaseUtilitiesState {
  // The DATA folder when the window was last created; runs reopen the
  // database on it.
  std::string DataFolder;
  TDateTime StartTime = 0;
  // Set when a backup, a restore or an optimize starts; never cleared.
  bool WorkDone = false;
  bool RestoreRan = false;
  bool VerificationError = false;
  bool CancelRequested = false;
};
TDatabaseUtilitiesState& DatabaseUtilitiesState();

// "Elapsed time: " minutes as the closing line writes them: seconds / 60,
// one decimal, no trailing zero ("1.5", "12", "0.3").
std::string ElapsedMinutesText(double Seconds);
// The short date with "/" made "-": it ends the names of backup files and
// saved logs.
std::string DateTextForFileNames(TDateTime Moment);

class TFormDatabaseUtilitiesDlg : public TFormDatabaseUtilitiesDlgLayout<TFormDatabaseUtilitiesDlg>,
                                  public IDatabaseUtilitiesDialog {
  friend TFormDatabaseUtilitiesDlgLayout;

 public:
  using TFormDatabaseUtilitiesDlgLayout::TFormDatabaseUtilitiesDlgLayout;

  void SetIsRestoreOnly(bool Value) override { FIsRestoreOnly = Value; }
  void SetIsRepairOnly(bool Value) override { FIsRepairOnly = Value; }
  void SetIsBackupOnly(bool Value) override { FIsBackupOnly = Value; }
  void SetIsBackupAndRestore(bool Value) override { FIsBackupAndRestore = Value; }
  void SetIsOptimizeAndRepair(bool Value) override { FIsOptimizeAndRepair = Value; }
  void SetIsOptimizeOnly(bool Value) override { FIsOptimizeOnly = Value; }

  // The runs (each inside the Start frame).
  void RunBackup();
  void RunRestore();
  void RunTableVerification();
  void VerifyPrimaryKeyValues();
  int32_t GetMaxKeyValue(const std::string& aTableName, const std::string& aKeyField);
  void RunOptimize();
  void RunRepair();
  void RunOptimizeProcedure();
  // The row-level checks of the optimize procedure, between the index
  // rebuild and the check-out flags: the window's log, status line,
  // progress bar and cancel request serve them.
  void RunRowChecks();

  // The row checks of club set-up, members and attendance, in the order
  // the optimize procedure runs them.
  void VerifyClubDues();
  void DeleteBlankMembers();
  void VerifyClubAssignments();
  void CheckMissingGender();
  void RunRoleVerification();
  void FixNullDuesPaid();
  void RunClubSessionVerification();
  // The member's Person_Session rows of the year without a club.
  int32_t CountBlankClubSessions(int32_t aPersonID, const std::string& aClubYear);
  void VerifyPersonStatusValues();
  // The member's session rows of the current year and his books take his
  // status; the number of rows that differed.
  int32_t SyncPersonStatus(int32_t aPersonID, const std::string& aStatus);
  void VerifyLeaderIdAndName();
  void RunOrphanCheck();
  void DeleteEmptyPhotos();
  void CheckHouseholdStatus();
  void CheckAutoIncLimits();
  void ResetNullCheckoutFlags();
  // The checks of handbooks, leaders and fees, each under its option.
  void BookAndSectionIntegrityCheck();
  void VerifyHandbookSections();
  void PrimaryBookVerification();
  void ListMembersWithSeveralPrimaryBooks();
  void RunServiceHistoryVerification();
  void RunLeaderTrainingVerification();
  void CleanUpErrantFee_PaymentAmounts();
  void RecalculateUnappliedPaymentAmounts();
  void RecalculateFeeBalances();

  // The clean-up routines over the DATA folder and the program folder; with
  // Verbose each file adds its log line.  A failure is logged only.
  void DeleteTemp_Files(bool Verbose);
  void DeleteBackupFiles(bool Verbose);
  void DeleteStrayFiles(bool Verbose);
  void DeleteDatabaseEngineTempFiles(bool Verbose);

  void UpdateControls();
  void ShowDaysSinceLastBackup();
  void ShowDaysSinceLastOptimize();
  bool ReadBackupInfo();
  void CopyExecutable();

  // A line of the log; the log's lines (an empty line kept).
  void AddLogLine(const std::string& aLine);
  TStringList LogLines() const;
  void SetStatus(const std::string& aText);
  const std::string& LastAction() const { return FLastAction; }

 protected:
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void cxPageControl1Change(TPersistent* Sender);
  void cxButtonStartClick(TPersistent* Sender);
  void cxButtonCancelClick(TPersistent* Sender);
  void cxButtonSaveTheLogClick(TPersistent* Sender);
  void cxButtonEditBackupPathPropertiesButtonClick(TPersistent* Sender);
  void cxButtonEditBackupPathExit(TPersistent* Sender);
  void cxTextEditBackupFilenameKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxTextEditBackupFilenameExit(TPersistent* Sender);
  void cxButtonEditBackupFileToRestorePropertiesButtonClick(TPersistent* Sender);
  void cxButtonEditBackupFileToRestoreKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxButtonEditBackupFileToRestoreExit(TPersistent* Sender);
  void cxButtonEditRestorePathPropertiesButtonClick(TPersistent* Sender);
  void cxButtonEditRestorePathPropertiesEditValueChanged(TPersistent* Sender);
  void cxButtonEditRestorePathExit(TPersistent* Sender);
  void cxCheckBoxRecalcFeeBalancesClick(TPersistent* Sender);
  void cxCheckBoxRebuildIndexesClick(TPersistent* Sender);
  void cxCheckBoxHandbookVerifyClick(TPersistent* Sender);
  void cxCheckBoxVerifyServiceHistoryClick(TPersistent* Sender);
  void Table1VerifyLog(TPersistent* Sender, const std::string& LogMessage);
  void Table1RepairLog(TPersistent* Sender, const std::string& LogMessage);

  void ApplyMode();
  void CheckBackupFilename();
  void CheckBackupPath();
  // The Start frame's run by the active tab.
  void RunActiveTab();
  // Back to idle: Close reads "Close" with its modal result.
  void EndRunFrame(bool WriteClosingLine);
  // Yes/No on the loop's text after a cancel click; true to end the loop.
  bool CancelConfirmed(const std::string& aQuestion);
  // A check that handles its own failures: the error log and the log get
  // the message, and the procedure goes on.
  void RunOwnHandledCheck(const char* aName, void (TFormDatabaseUtilitiesDlg::*aCheck)());
  // True, with its log line, when the member is checked out: his rows
  // come back from the copy at the check-in, so a check leaves them alone.
  bool LeftAsCheckedOut(int32_t aPersonID, const std::string& aMailingName);
  // Closes the window's own datasets, the shared ones and the kept
  // queries, so that no table stays open in this program.
  void CloseEveryDataSet();
  // Closes the database and opens it again on the remembered DATA folder.
  void ReopenDatabase();
  // The registry's table names, in the engine's order.
  std::vector<std::string> RegistryTableNames(bool WithoutSystemTable);
  // The progress bar shown empty, for a loop over aCount tables.
  void StartTableProgress(size_t aCount);
  // "Elapsed time" of the current run.
  std::string ClosingLine();
  // True when the folder of the open database holds Administration.DAT.
  bool HasAdministrationFile() const;
  void OptionRules(TCheckBox* aClicked);

  bool FIsBackupAndRestore = false;
  bool FIsBackupOnly = false;
  bool FIsRestoreOnly = false;
  bool FIsOptimizeAndRepair = false;
  bool FIsOptimizeOnly = false;
  bool FIsRepairOnly = false;
  std::string FFilenameToRestore;
  std::string FLastAction;
  bool FMoreThanOneUserLoggedIn = false;
  bool FSettingUpForm = true;
  bool FRunning = false;
  // The restore refused its path before it ran: no closing line.
  bool FRestoreRefused = false;
  bool FBackupInfoRead = false;
  bool FOptionRulesRunning = false;
  // A loop of the current run ended on a cancel; the loops after it clear
  // the request itself.
  bool FLoopCancelled = false;
  TTabSheet* FPreviousPage = nullptr;
};

void RegisterDatabaseUtilitiesDialog();

}  // namespace ks
