#include "app/maintenance/misc_procedures_dialog.h"

#include <exception>

#include "app/foundation/app_settings.h"
#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/log_report.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "engine/access/database.h"
#include "platform/ui/application.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kMiscCheckedOutCaption = "Misc Procedures: ** disabled because there clubs checked out **";
const char* const kMiscCheckedOutMessage = "<<< Functions are disabled because there are clubs checked out. >>>";
const char* const kMiscSecondUserCaption = "Misc Procedures: ** disabled because more than 1 user is logged in **";
const char* const kMiscSecondUserMessage =
    "<<< Functions are disabled because more than one user is logged in. Click Tools > Invoke Maintenance Mode. >>>";
const char* const kMiscFailure = "An error occurred during this Procedure \rError: ";
// The account of the system's support that may run the handbook award
// check.
constexpr int32_t kMiscAwardCheckUserID = 10;

}  // namespace

TFormDBMiscUtils::TRunning::TRunning(TFormDBMiscUtils& aForm) : FForm(aForm) { FForm.FProcedureRunning = true; }

TFormDBMiscUtils::TRunning::~TRunning() {
  FForm.FProcedureRunning = false;
  if (FForm.FCloseWhenDone) {
    FForm.FCloseWhenDone = false;
    FForm.Close();
  }
}

void TFormDBMiscUtils::Created() { SetupForm(); }

void TFormDBMiscUtils::SetupForm() {
  cxPageControl1->SetActivePage(cxTabSheetMisc);
  SetActiveControl(cxButtonClose);
  cxLabelMessage->SetCaption("");
  cxMemo2->SetText("");
  cxProgressBar1->SetPosition(0);
  if (GetNumberOfCheckoutKeysInUse() > 0) {
    DisableAllProcedureButtons();
    FProceduresGated = true;
    SetCaption(kMiscCheckedOutCaption);
    cxLabelMessage->SetCaption(kMiscCheckedOutMessage);
  }
  TMainWindowRoutines* main = FormMain();
  if (main != nullptr && main->GetCountOfUsersLoggedIn() > 1) {
    DisableAllProcedureButtons();
    FProceduresGated = true;
    SetCaption(kMiscSecondUserCaption);
    cxLabelMessage->SetCaption(kMiscSecondUserMessage);
  }
  // Nothing was running: Close keeps its own caption.
  cxButtonClose->SetCaption("&Close");
  cxButtonCheckAllHandbooksForAwards->SetEnabled(CurrentUserID() == kMiscAwardCheckUserID);
}

std::vector<TButton*> TFormDBMiscUtils::ProcedureButtons() const {
  return {cxButtonDeleteAllHandbooks,
          cxButtonResetInventory,
          cxButtonResetInventoryQOO,
          cxButtonResetMemberPointsToZero,
          cxButtonCheckAllHandbooksForAwards,
          cxButtonResetTeamColors,
          cxButtonClearTeamName,
          cxButtonClearLeaderName,
          cxButtonClearMemberCode,
          cxButtonSetActiveClubbersToInactive,
          cxButtonSetActiveLeadersToInactive,
          cxButtonSetGuidepostsAsCompleted,
          cxButtonRecalcBalanceOnAllFees,
          cxButtonDeleteAndRecreateRoles,
          cxButtonFixPersonIDAutoIncValues,
          cxButtonFixHouseholdIDAutoIncValues,
          cxButtonFixPaymentIDAutoIncValues,
          cxButtonFixAwardIDAutoIncValues,
          cxButtonDeleteDupPerson_SessionRecords,
          cxButtonDeleteDupClub_SessionRecords,
          cxButtonFixSessionIDAutoIncValues,
          cxButtonFixItemIDAutoIncValues,
          cxButtonFixCommunicationIDAutoIncValues,
          cxButtonFixVisitorIDAutoIncValues};
}

void TFormDBMiscUtils::DisableAllProcedureButtons() {
  for (TButton* button : ProcedureButtons()) button->SetEnabled(false);
  cxButtonClose->SetCaption("Cancel");
}

void TFormDBMiscUtils::EnableAllProcedureButtons() {
  if (!FProceduresGated) {
    for (TButton* button : ProcedureButtons()) {
      if (button != cxButtonCheckAllHandbooksForAwards) button->SetEnabled(true);
    }
  }
  cxButtonClose->SetCaption("&Close");
}

void TFormDBMiscUtils::AddLogLine(const std::string& aLine) {
  cxMemo2->SetText(WithLogLine(cxMemo2->Text(), aLine));
  if (Application != nullptr) Application->ProcessMessages();
}

std::vector<std::string> TFormDBMiscUtils::LogLines() const {
  const TStringList lines = LogTextLines(cxMemo2->Text());
  std::vector<std::string> result;
  for (int i = 0; i < lines.Count(); ++i) result.push_back(lines[i]);
  return result;
}

void TFormDBMiscUtils::SetMessage(const std::string& aText) {
  cxLabelMessage->SetCaption(aText);
  if (Application != nullptr) Application->ProcessMessages();
}

void TFormDBMiscUtils::PauseWithMessages(uint32_t aMs) {
  if (Application == nullptr) return;
  Application->ProcessMessages();
  Application->Sleep(aMs);
}

void TFormDBMiscUtils::StageDone(int aStage) {
  cxProgressBar1->SetPosition(aStage);
  PauseWithMessages(500);
}

void TFormDBMiscUtils::RelinkSessionIDs(int32_t aPerson_ID, const std::string& aClub_Name) {
  FormMain()->UpdatePersonSessionSessionIDs(aPerson_ID, aClub_Name);
}

// ---- Close and Backup

void TFormDBMiscUtils::cxButtonCloseClick(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->FCheckAllHandbooksForAwardsWasCancelled = true;
  if (FProcedureRunning) {
    FCloseWhenDone = true;
    return;
  }
  Close();
}

void TFormDBMiscUtils::FormCloseQuery(TPersistent*, bool& CanClose) {
  // The window's own handler is still on the stack: it closes once the
  // procedure has returned.
  if (!FProcedureRunning) return;
  FCloseWhenDone = true;
  CanClose = false;
}

void TFormDBMiscUtils::cxButtonBackupClick(TPersistent*) {
  TForm* dialog = TFormManager::CreateDialog(DatabaseUtilitiesDialogClass, this);
  if (dialog == nullptr) {
    ShowInformationMessage(UtilitiesNotAvailableMessage);
    return;
  }
  if (auto* utilities = dynamic_cast<IDatabaseUtilitiesDialog*>(dialog)) utilities->SetIsBackupOnly(true);
  ShowModalAndFree(dialog);
}

// ---- the shared frames

void TFormDBMiscUtils::LogProcedureFailure(TButton* aButton, const std::string& aMessage) {
  WriteErrorLog("MiscProcedures." + aButton->Name() + ": " + aMessage);
}

void TFormDBMiscUtils::ShowProcedureFailure(TButton* aButton, const std::string& aMessage) {
  LogProcedureFailure(aButton, aMessage);
  ShowErrorMessage(kMiscFailure + aMessage);
}

std::string TFormDBMiscUtils::YearQuestion(const std::string& aStart) {
  return aStart + CurrentClubYear() + " club year." + "\r\r" +
         "Note: You can change the Current Club Year by adjusting the Current Club Date " +
         "in the Main tool bar. Be advised that there is no undo feature for this so you " + "should run a backup first.";
}

void TFormDBMiscUtils::RunMemberProcedure(TButton* aButton, const std::string& aQuestion, const std::string& aClosing,
                                          const std::function<void()>& aSteps) {
  if (FProcedureRunning) return;
  TRunning running(*this);
  if (!AskYesNo(aQuestion)) return;
  cxProgressBar1->SetMax(3);
  std::string failure;
  try {
    TCursorGuard cursor;
    if (TFormManager* manager = FormManager()) manager->CloseSomeForms(false, true);
    aSteps();
    ShowInformationMessage(aClosing);
    cxProgressBar1->SetPosition(0);
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  ShowProcedureFailure(aButton, failure);
}

void TFormDBMiscUtils::RunInTransaction(TButton* aButton, const std::string& aQuestion,
                                        const std::vector<std::string>& aTables,
                                        const std::function<void()>& aStatements, const std::vector<int>& aLists) {
  if (FProcedureRunning) return;
  TRunning running(*this);
  if (!AskYesNo(aQuestion)) return;
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  try {
    TCursorGuard cursor;
    if (aTables.empty()) {
      TDatabaseTransaction transaction;
      aStatements();
      BeforeCommit();
      transaction.Commit();
    } else {
      // Only these tables are locked meanwhile.
      if (db.InTransaction()) db.Commit();
      TStringList tables;
      for (const std::string& t : aTables) tables.Add(t);
      db.StartTransaction(&tables);
      try {
        aStatements();
        BeforeCommit();
        db.Commit();
      } catch (...) {
        if (db.InTransaction()) db.Rollback();
        throw;
      }
    }
  } catch (const std::exception& e) {
    LogProcedureFailure(aButton, e.what());
    cxProgressBar1->SetPosition(0);
    return;
  }
  if (TFormManager* manager = FormManager()) {
    for (int list : aLists) manager->RefreshAList(list);
  }
  PauseWithMessages(1000);
  cxProgressBar1->SetPosition(0);
}

bool TFormDBMiscUtils::InvokeMaintenanceMode() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || main->FInMaintenanceMode) return false;
  main->InvokeMaintenanceModeWithoutMessageDlg();
  return true;
}

void TFormDBMiscUtils::ReleaseMaintenanceMode(bool aInvoked) {
  if (!aInvoked) return;
  if (TMainWindowRoutines* main = FormMain()) main->ReleaseMaintenanceModeWithoutMessageDlg();
}

void RegisterMiscProceduresDialog() {
  TFormManager::RegisterDialogClass(MiscProceduresDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormDBMiscUtils>(Owner); });
}

}  // namespace ks
