#include "app/programme/new_year_setup_window.h"

#include <cmath>
#include <exception>

#include "app/foundation/app_settings.h"
#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/log_report.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "engine/access/database.h"
#include "platform/ui/application.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

TComponentRef<TFormNewYearSetup>& OpenWizard() {
  static TComponentRef<TFormNewYearSetup> wizard;
  return wizard;
}

std::string QuotedWord(const std::string& aText) { return "\"" + aText + "\""; }

// The list of a No/Yes question reads "Yes".
bool AnswerIsYes(const TComboBox* aCombo) { return aCombo->Text() == "Yes"; }
void SetAnswer(TComboBox* aCombo, bool aYes) { aCombo->SetItemIndex(aYes ? 1 : 0); }

}  // namespace

TFormNewYearSetup::TFormNewYearSetup(TComponent* Owner) : TFormNewYearSetupLayout(Owner) {}

TFormNewYearSetup::~TFormNewYearSetup() {
  tblMemTableGenClubforNYS->Close();
  tblGenClubAssignmentforNYS->Close();
}

std::string TFormNewYearSetup::NewYear() const {
  return cxComboBoxNewClubYear->ItemIndex() >= 0 ? cxComboBoxNewClubYear->Text() : std::string();
}

// ---- creation and showing ---------------------------------------------------------------------

void TFormNewYearSetup::Created() {
  BindDataSetEvents();
  cxPageControlNewYearSetup->SetActivePage(tsIntroduction);
  qryEntranceBooklets->SQL().SetText(
      "select Book_ID, Book_Name from Gen_Book where IsEntranceBooklet = True and Book_ID in (select Book_ID from "
      "Gen_Book_Translation where In_Use = True) order by Book_Name");
  qryEntranceBooklets->Open();
  if (TDM1* dm1 = DM1()) {
    dsClubDateExclude->SetDataSet(dm1->tblClub_Date_Exclude);
  }
  FFirstTimeNewYearSetup = TRavirQuery("select count(*) from Club_Session").IntScalar() == 0;
  for (TComboBox* c : {cxComboBoxGradeLevelBump, cxComboBoxClubPromotion, cxComboBoxClearTeamColor,
                       cxComboBoxClearTeamName, cxComboBoxClearLeaderAssignment, cxComboBoxClearCode,
                       cxComboBoxClearLITClubs, cxComboBoxWaiveFees, cxComboBoxResetActive, cxComboBoxResetPoints,
                       cxComboBoxResetVisitors, cxComboBoxResetUniform})
    SetAnswer(c, true);
  SetAnswer(cxComboBoxClearLeadershipRoles, false);
  cxComboBoxGraduatedGrade->SetItemIndex(cxComboBoxGraduatedGrade->Items.IndexOf("12"));
  ApplyFirstTimeDefaults();
  RefreshCautionCounts();
  FillOfferingFunds();
  FTryingToClose = false;
  SetDefaultArchiveDates();
  LoadPermissionResetDefaults();
  cxComboBoxGradeLevelBumpPropertiesEditValueChanged(nullptr);
  cxGridGenClubForNYSTV1Starting_Date->OnGetDisplayText = [](TGridColumn*, int, std::string& text) {
    if (text == DateToStr(0)) text.clear();
  };
  cxGridGenClubForNYSTV1Ending_Date->OnGetDisplayText = cxGridGenClubForNYSTV1Starting_Date->OnGetDisplayText;
}

void TFormNewYearSetup::ApplyFirstTimeDefaults() {
  if (!FFirstTimeNewYearSetup) return;
  for (TComboBox* c : {cxComboBoxGradeLevelBump, cxComboBoxClubPromotion, cxComboBoxResetActive,
                       cxComboBoxResetVisitors, cxComboBoxResetUniform, cxComboBoxClearTeamColor,
                       cxComboBoxClearTeamName, cxComboBoxClearLeaderAssignment, cxComboBoxClearCode,
                       cxComboBoxClearLITClubs, cxComboBoxClearLeadershipRoles})
    SetAnswer(c, false);
}

void TFormNewYearSetup::SetDefaultArchiveDates() {
  int y = 0, m = 0, d = 0;
  DecodeDate(CurrentClubDate(), y, m, d);
  const TDateTime first = y > 1899 ? EncodeDate(y, 1, 1) : 0;
  cxDateEditArchiveClubbers->SetDate(first);
  cxDateEditArchiveLeaders->SetDate(first);
}

void TFormNewYearSetup::LoadPermissionResetDefaults() {
  TRavirQuery q(
      "select SetMedicalReleaseOnRegister, SetActivityPermissionOnRegister, SetPhotoPermissionOnRegister, "
      "SetTravelPermissionOnRegister, SetOtherPermissionOnRegister from \"Option\"");
  ksdb::TKSDBQuery& r = q.Open();
  const bool row = !r.Eof();
  TCheckBox* boxes[] = {cxCheckBoxMedicalRelease, cxCheckBoxActivity, cxCheckBoxPhotoUse, cxCheckBoxTravel,
                        cxCheckBoxOther};
  for (int i = 0; i < 5; ++i) boxes[i]->SetChecked(row && r.Fields().Fields(i)->AsBoolean());
}

void TFormNewYearSetup::FormShow(TPersistent*) {
  if (GetNumberOfCheckoutKeysInUse() > 0) {
    ShowWarningMessage(kCheckedOutCaution);
    cxComboBoxNewClubYear->SetEnabled(false);
  }
  CheckLastBackupDate();
  FillNewClubYears();
  SetBeginProcessingEnabled();
}

void TFormNewYearSetup::CheckLastBackupDate() {
  TDateTime last = 0;
  if (TDM1* dm1 = DM1())
    if (dm1->tblAdministration->Active()) dm1->tblAdministration->Refresh();
  {
    TRavirQuery q("select Last_Backup from Administration");
    ksdb::TKSDBQuery& a = q.Open();
    if (!a.Eof() && !a.Fields().Fields(0)->IsNull()) last = a.Fields().Fields(0)->AsDateTime();
  }
  DaysSinceLastBackup = static_cast<int32_t>(std::floor(UiNow() - last));
  cxLabelBackupMessage->SetCaption("");
  cxLabelBackupMessage->SetColor(clBtnFace);
  SetCaption("New Year Setup");
  if (DaysSinceLastBackup > 1) {
    cxButtonBeginProcessing->SetEnabled(false);
    cxButtonSaveTheNYSLog->SetEnabled(false);
    cxButtonPrintTheLog->SetEnabled(false);
    const std::string days = IntToStr(DaysSinceLastBackup);
    SetCaption("New Year Setup:  ** disabled because the last backup was created " + days + " days ago. >>>");
    cxLabelBackupMessage->SetCaption("This utility is disabled because the last backup was created " + days +
                                     " days ago. ");
    cxLabelBackupMessage->SetColor(clYellow);
  } else {
    cxButtonSaveTheNYSLog->SetEnabled(true);
  }
}

void TFormNewYearSetup::cxButtonBackupClick(TPersistent*) {
  SetFormStyle(TFormStyle::fsNormal);
  TForm* dialog = TFormManager::CreateDialog(DatabaseUtilitiesDialogClass, Application);
  if (dialog == nullptr) {
    ShowInformationMessage(UtilitiesNotAvailableMessage);
  } else {
    if (auto* utilities = dynamic_cast<IDatabaseUtilitiesDialog*>(dialog)) utilities->SetIsBackupOnly(true);
    ShowModalAndFree(dialog);
  }
  SetFormStyle(TFormStyle::fsStayOnTop);
  CheckLastBackupDate();
  SetBeginProcessingEnabled();
}

void TFormNewYearSetup::RefreshCautionCounts() {
  const char* clubbers =
      "from Person where Member_Type = 'Clubber' and Status <> 'Graduated' and Status <> 'Archived' and ";
  const int32_t gender =
      TRavirQuery(std::string("select count(*) ") + clubbers +
                  "(Gender is null or (Gender <> 'Female' and Gender <> 'Male'))")
          .IntScalar();
  const int32_t grade =
      TRavirQuery(std::string("select count(*) ") + clubbers + "(Grade is null or Grade = '')").IntScalar();
  std::string text = "Caution: ";
  if (gender > 0) text += " There are " + IntToStr(gender) + " clubbers with a blank Gender field. ";
  if (grade > 0) text += " There are " + IntToStr(grade) + " clubbers with a blank Grade field. ";
  text +=
      " The New Year Setup procedure will not be able to assign clubbers to the correct club without this data. "
      "(click here to refresh the count after you have edited records)";
  cxLabelCaution->SetCaption(text);
  cxLabelCaution->SetVisible(gender + grade > 0);
}

void TFormNewYearSetup::cxLabelCautionClick(TPersistent*) { RefreshCautionCounts(); }
void TFormNewYearSetup::cxLabelCaution2Click(TPersistent*) { RefreshCautionCounts(); }

void TFormNewYearSetup::FillOfferingFunds() {
  cxComboBoxOfferingFund->Items.Clear();
  DefaultOfferingFund.clear();
  {
    TRavirQuery q("select Fund, IsDefault from Gen_Donation_Fund order by Fund");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      const std::string fund = r.Fields().Fields(0)->AsString();
      cxComboBoxOfferingFund->Items.Add(fund);
      if (DefaultOfferingFund.empty() && r.Fields().Fields(1)->AsBoolean()) DefaultOfferingFund = fund;
    }
  }
  if (DefaultOfferingFund.empty()) {
    DefaultOfferingFund = "Missions";
    if (TRavirQuery("update Gen_Donation_Fund set IsDefault = True where Fund = :f").Str("f", "Missions").Exec() ==
        0) {
      const int32_t id = TRavirQuery("select max(Fund_ID) from Gen_Donation_Fund").IntScalar() + 1;
      TRavirQuery("insert into Gen_Donation_Fund (Fund_ID, Fund, IsDefault) values (:i, :f, True)")
          .Int("i", id)
          .Str("f", "Missions")
          .Exec();
      cxComboBoxOfferingFund->Items.Add("Missions");
    }
    if (TDM1* dm1 = DM1())
      if (dm1->tblGen_Donation_Fund->Active()) dm1->tblGen_Donation_Fund->Refresh();
  }
  cxComboBoxOfferingFund->SetItemIndex(cxComboBoxOfferingFund->Items.IndexOf(DefaultOfferingFund));
}

// ---- page changes and gates ---------------------------------------------------------------------

void TFormNewYearSetup::ShowPage(TTabSheet* aPage) {
  if (cxPageControlNewYearSetup->ActivePage() != aPage) cxPageControlNewYearSetup->SetActivePage(aPage);
}

void TFormNewYearSetup::SetPagesEnabled(bool aEnabled) {
  for (int i = 0; i < cxPageControlNewYearSetup->PageCount(); ++i)
    cxPageControlNewYearSetup->Pages(i)->SetEnabled(aEnabled);
  cxPageControlNewYearSetup->SetEnabled(aEnabled);
}

void TFormNewYearSetup::SetMainPageControlEnabled(bool aEnabled) {
  if (IMainWindowShell* shell = MainWindowShell())
    if (TForm* main = shell->ShellForm())
      if (auto* pages = dynamic_cast<TPageControl*>(main->FindComponent("cxPageControlMain")))
        pages->SetEnabled(aEnabled);
}

void TFormNewYearSetup::SetMinuteTimer(bool aEnabled) {
  FMinuteTimerStopped = !aEnabled;
  if (IMainWindowServices* services = MainWindowServices()) services->SetMinuteTimerEnabled(aEnabled);
}

void TFormNewYearSetup::cxPageControlNewYearSetupChange(TPersistent*) {
  if (FRunning) return;
  if (TDM1* dm1 = DM1())
    if (dm1->tblGen_Club_Assignment->Active() && dm1->tblGen_Club_Assignment->Modified()) dm1->tblGen_Club_Assignment->Post();
  RefreshCautionCounts();
  TTabSheet* page = cxPageControlNewYearSetup->ActivePage();
  const bool recentBackup = DaysSinceLastBackup < 2;
  if (page == tsStep1) {
    if (NewYear().empty()) cxLabelMeetingInterval->SetCaption("");
    if (TDM1* dm1 = DM1())
      if (!dm1->tblClub_Date_Exclude->Active()) dm1->tblClub_Date_Exclude->Open();
    const bool checkedOut = GetNumberOfCheckoutKeysInUse() > 0;
    cxLabelCaution2->SetCaption(checkedOut ? kCheckedOutCaution : "");
    cxLabelCaution2->SetVisible(checkedOut);
    cxComboBoxNewClubYear->SetEnabled(recentBackup && !checkedOut);
    cxDateEditStartingDate->SetEnabled(recentBackup);
    cxDateEditEndingDate->SetEnabled(recentBackup);
    if (!recentBackup) cxLabelMeetingInterval->SetCaption("<- You must run the backup utility before you can run NYS");
  } else if (page == tsStep2) {
    if (TDM1* dm1 = DM1())
      if (dm1->tblGen_Club_Assignment->Active()) dm1->tblGen_Club_Assignment->Refresh();
    if (!NewYear().empty() && !tblGenClubAssignmentforNYS->Active()) tblGenClubAssignmentforNYS->Open();
    FillAssignmentLists();
    if (ClubRowsOpen()) {
      ResetUnknownAssignmentClubNames();
      SetDefaultAgeDeadlines();
      if (!ValidateStartingAndEndingDates()) cxButtonBeginProcessing->SetEnabled(false);
    }
    cxLabelMissingClub->SetVisible(ClubRowsOpen());
  } else if (page == tsStep3) {
    cxListBoxClubNames->Clear();
    if (ClubRowsOpen()) {
      TRavirQuery q("select distinct Club_Name from " + NewYearClubTableSql() +
                    " where Club_Name is not null order by Club_Name");
      for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) cxListBoxClubNames->Items.Add(r.Fields().Fields(0)->AsString());
    }
    navClubAssignment->SetVisible(ClubRowsOpen());
  } else if (page == tsStep4) {
    std::string payor;
    TRavirQuery q("select PayorNameForWaivedFees from \"Option\"");
    ksdb::TKSDBQuery& r = q.Open();
    if (!r.Eof()) payor = r.Fields().Fields(0)->AsString();
    cxLabelFeeNote->SetCaption("Answering " + QuotedWord("Yes") +
                               " will cause the system to create a waived Payment record for each unpaid Fee to "
                               "offset the balance due. The Payor will be listed as " +
                               QuotedWord(payor) + ".");
  } else if (page == tsStep5) {
    if (!cxLabelMissingClub->Caption().empty() && ClubCount() > 1) {
      ShowErrorMessage(
          "One or more club names established in Step 1 are not represented in Step 2. You must resolve this issue "
          "before you can proceed. Go back to Step 2 and review the records in the Club Assignment grid.\r\rNote: The "
          "generic club name of " +
          QuotedWord("Ravir") + " is the exception and should NOT be selected in the Step 2 Club Assignment grid.");
    }
    if (cxCheckBoxAutoSetToGraduatedInGrade->Checked() && cxComboBoxGraduatedGrade->ItemIndex() < 0) {
      ShowPage(tsStep2);
      if (cxComboBoxGraduatedGrade->CanFocus()) cxComboBoxGraduatedGrade->SetFocus();
      ShowWarningMessage(
          "To automatically set a clubber's Status to Graduated based on Grade, you must indicate a what Grade.");
    }
  }
  SetBeginProcessingEnabled();
  if (page == tsStep5 && cxButtonBeginProcessing->Enabled() && cxButtonBeginProcessing->CanFocus())
    cxButtonBeginProcessing->SetFocus();
}

void TFormNewYearSetup::SetBeginProcessingEnabled() {
  CheckForMissingClubAssignments();
  const bool enabled = !FRunning && !NewYear().empty() && ClubCount() > 0 && GetNumberOfCheckoutKeysInUse() == 0 &&
                       DaysSinceLastBackup < 2 && cxLabelMissingClub->Caption().empty() &&
                       (!ClubRowsOpen() || ClubRowsAreValid()) && IsPrimaryDatabase() &&
                       CurrentAccountType() == "Administrator";
  cxButtonBeginProcessing->SetEnabled(enabled);
  cxLabelBeginDisabled->SetVisible(!enabled);
}

// ---- "Begin Processing" -------------------------------------------------------------------------

TNewYearSetupInputs TFormNewYearSetup::Inputs() const {
  TNewYearSetupInputs in;
  in.Year = NewYear();
  in.PromoteGrades = AnswerIsYes(cxComboBoxGradeLevelBump);
  in.Age3Deadline = cxDateEditAge3Deadline->Date();
  in.Age5Deadline = cxDateEditAge5Deadline->Date();
  in.GraduateAtGrade = cxCheckBoxAutoSetToGraduatedInGrade->Checked();
  in.GraduationGrade = cxComboBoxGraduatedGrade->Text();
  in.PromoteClubs = AnswerIsYes(cxComboBoxClubPromotion);
  in.ArchiveClubbers = cxCheckBoxArchiveClubbers->Checked();
  in.ArchiveClubbersBefore = cxDateEditArchiveClubbers->Date();
  in.ArchiveLeaders = cxCheckBoxArchiveLeaders->Checked();
  in.ArchiveLeadersBefore = cxDateEditArchiveLeaders->Date();
  in.ResetActiveToInactive = AnswerIsYes(cxComboBoxResetActive);
  in.ResetVisitorsToInactive = AnswerIsYes(cxComboBoxResetVisitors);
  in.ResetPointsToZero = AnswerIsYes(cxComboBoxResetPoints);
  in.ClearUniforms = AnswerIsYes(cxComboBoxResetUniform);
  in.WaiveUnpaidFees = AnswerIsYes(cxComboBoxWaiveFees);
  in.ClearTeamColors = AnswerIsYes(cxComboBoxClearTeamColor);
  in.ClearTeamNames = AnswerIsYes(cxComboBoxClearTeamName);
  in.ClearLeaderAssignments = AnswerIsYes(cxComboBoxClearLeaderAssignment);
  in.ClearCodes = AnswerIsYes(cxComboBoxClearCode);
  in.ClearLITClubs = AnswerIsYes(cxComboBoxClearLITClubs);
  in.ClearLeadershipRoles = AnswerIsYes(cxComboBoxClearLeadershipRoles);
  in.ClearMedicalRelease = cxCheckBoxMedicalRelease->Checked();
  in.ClearActivityPermission = cxCheckBoxActivity->Checked();
  in.ClearPhotoPermission = cxCheckBoxPhotoUse->Checked();
  in.ClearTravelPermission = cxCheckBoxTravel->Checked();
  in.ClearOtherPermission = cxCheckBoxOther->Checked();
  in.DefaultOfferingFund = cxComboBoxOfferingFund->Text();
  in.DefaultOfferingFundID = DefaultOfferingFundID;
  in.NewYearMeetingInterval = NewYearMeetingInterval;
  in.FirstTimeNewYearSetup = FFirstTimeNewYearSetup;
  return in;
}

void TFormNewYearSetup::AddLogLine(const std::string& aLine) {
  FLog.Add(aLine);
  cxMemoLog->SetLines(FLog);
  // The log and the progress bar repaint; the pages and the main window
  // are disabled meanwhile, and closing is refused.
  Application->ProcessMessages();
}

void TFormNewYearSetup::cxButtonBeginProcessingClick(TPersistent*) {
  SetBeginProcessingEnabled();
  if (FRunning || !cxButtonBeginProcessing->Enabled()) return;
  const std::string year = NewYear();
  if (tblMemTableGenClubforNYS->Active() && tblMemTableGenClubforNYS->Modified()) tblMemTableGenClubforNYS->Post();
  if (tblGenClubAssignmentforNYS->Active() && tblGenClubAssignmentforNYS->Modified())
    tblGenClubAssignmentforNYS->Post();
  FRunning = true;
  SetPagesEnabled(false);
  SetMainPageControlEnabled(false);
  cxButtonBeginProcessing->SetEnabled(false);
  cxButtonPrintTheLog->SetEnabled(false);
  cxButtonCancel->SetEnabled(false);
  // The other windows close first: their close questions may ask.
  if (TFormManager* manager = FormManager()) {
    manager->CloseAllWindows();
    manager->CloseSomeForms(false, true);
  }
  if (RunInTransaction(year)) AfterRun(year);
}

bool TFormNewYearSetup::RunInTransaction(const std::string& aYear) {
  TMainWindowRoutines* main = FormMain();
  const std::string yearBefore = CurrentClubYear();
  std::string failure;
  bool refused = false;
  {
    TCursorGuard hourglass;
    try {
      TDatabaseTransaction transaction;
      TRavirQuery("update Gen_Donation_Fund set IsDefault = False").Exec();
      TRavirQuery("update Gen_Donation_Fund set IsDefault = True where Fund = :f")
          .Str("f", cxComboBoxOfferingFund->Text())
          .Exec();
      DefaultOfferingFund = cxComboBoxOfferingFund->Text();
      DefaultOfferingFundID = main != nullptr ? main->GetFundID(DefaultOfferingFund) : -1;
      TRavirQuery("update Administration set Current_Club_Year = :y").Str("y", aYear).Exec();
      ProgressBar1->SetPosition(0);
      ProgressBar1->SetVisible(true);
      SetMinuteTimer(false);
      if (main == nullptr) throw std::runtime_error("The main window is not available.");
      TNewYearSetupRun run(*main, Inputs(), [this](const std::string& aLine) { AddLogLine(aLine); }, ProgressBar1);
      if (OnRunMade) OnRunMade(run);
      if (run.NewYearSetup() == TNewYearSetupRun::TResult::Refused) {
        refused = true;
        transaction.Rollback();
      } else {
        FResetPointsToZero = run.FResetPointsToZero;
        FNeedToCreateRolesForLeaders = run.FNeedToCreateRolesForLeaders;
        SetCurrentClubYear(aYear);
        TRavirQuery("update Administration set Current_Club_Year = :y").Str("y", aYear).Exec();
        transaction.Commit();
      }
    } catch (const std::exception& e) {
      failure = e.what();
      if (failure.empty()) failure = "unknown error";
    }
  }
  if (!refused && failure.empty()) return true;
  // Nothing of the run was kept.
  SetCurrentClubYear(yearBefore);
  if (main != nullptr) main->RunningNewYearSetup = false;
  if (TDM1* dm1 = DM1()) {
    if (dm1->tblAdministration->Active()) dm1->tblAdministration->Refresh();
    if (dm1->tblGen_Donation_Fund->Active()) dm1->tblGen_Donation_Fund->Refresh();
  }
  FRunning = false;
  SetPagesEnabled(true);
  SetMainPageControlEnabled(true);
  cxButtonCancel->SetEnabled(true);
  ProgressBar1->SetVisible(false);
  if (refused) {
    SetMinuteTimer(true);
    SetBeginProcessingEnabled();
    return false;
  }
  cxButtonBeginProcessing->SetEnabled(false);
  cxButtonPrintTheLog->SetEnabled(true);
  WriteErrorLog("FormNewYearSetup.NewYearSetup: " + failure);
  AddLogLine(" ");
  AddLogLine("***  The New Year Setup procedure did NOT Complete successfully ***");
  AddLogLine(
      "***  Every change of the run was rolled back; the database is as it was before the run. Print the log and "
      "write down any error messages you may have seen, then correct the cause before you run the New Year Setup "
      "procedure again. ***");
  ShowErrorMessage(
      "An error occurred during the New Year Setup Procedure and the transaction was rolled back. The database is as "
      "it was before the run.\r\rError: " +
      failure);
  return false;
}

void TFormNewYearSetup::AfterRun(const std::string& aYear) {
  TMainWindowRoutines* main = FormMain();
  if (TDM1* dm1 = DM1()) {
    if (dm1->tblAdministration->Active()) dm1->tblAdministration->Refresh();
    if (dm1->tblGen_Club_Name->Active()) dm1->tblGen_Club_Name->Refresh();
  }
  auto* realMain = dynamic_cast<TFormMain*>(main);
  if (main != nullptr) {
    main->NeedToRunAdminNYSFollowup = true;
    main->NeedToRefreshHomePageAttendance = true;
    if (realMain != nullptr)
      realMain->RefreshHomePage();
    else
      main->RefreshHomePageAttendance();
  }
  if (TFormManager* manager = FormManager())
    for (int list : {11, 8, 9}) manager->RefreshAList(list);
  SetPagesEnabled(true);
  SetMainPageControlEnabled(true);
  cxButtonBeginProcessing->SetEnabled(false);
  cxButtonPrintTheLog->SetEnabled(true);
  cxButtonCancel->SetEnabled(true);
  FRunning = false;
  if (main != nullptr) main->RunningNewYearSetup = false;
  if (realMain != nullptr) realMain->PopulateCurrentClubYear();
  if (IMainWindowShell* shell = MainWindowShell())
    if (TForm* form = shell->ShellForm())
      if (auto* years = dynamic_cast<TComboBox*>(form->FindComponent("cxComboBoxCurrentClubYear"))) {
        int index = years->Items.IndexOf(aYear);
        if (index < 0) index = years->Items.Add(aYear);
        years->SetItemIndex(index);
      }
  if (main != nullptr) main->UpdateAdminOneClubSessionPerWeekValue();
  SetLastRegistrationDate(CurrentClubDate());
  DeleteClubTable();
  tblGenClubAssignmentforNYS->Close();
  if (TDM1* dm1 = DM1()) dm1->CloseAllDataSets();
  AddLogLine(" ");
  AddLogLine("***  The New Year Setup procedure finished at " + DateTimeToStr(UiNow()) + " ***");
  AddLogLine("Please read and follow the recommendations above.");
  ProgressBar1->SetVisible(false);
  cxLabelBeginDisabled->SetVisible(false);
}

// ---- the log ----------------------------------------------------------------------------------

void TFormNewYearSetup::cxButtonSaveTheNYSLogClick(TPersistent*) {
  std::string date = DateToStr(UiNow());
  for (char& c : date)
    if (c == '/') c = '-';
  SetFormStyle(TFormStyle::fsNormal);
  SaveDialog1->FileName = "KSdb_NewYearSetupLog " + date + ".txt";
  const bool chosen = SaveDialog1->Execute();
  try {
    if (chosen) SaveLogLinesToFile(cxMemoLog->Lines(), SaveDialog1->FileName);
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormNewYearSetup.cxButtonSaveTheNYSLogClick: ") + e.what());
    ShowErrorMessage(e.what());
  }
  SetFormStyle(TFormStyle::fsStayOnTop);
}

void TFormNewYearSetup::cxButtonPrintTheLogClick(TPersistent*) {
  if (FRunning) return;
  TLogReportOptions options;
  options.Title = "Keystead db New Year Setup Log";
  options.PrintDateTime = UiNow();
  SetFormStyle(TFormStyle::fsNormal);
  SetMinuteTimer(false);
  PrintLogLines(cxMemoLog->Lines(), options);
  SetMinuteTimer(true);
  SetFormStyle(TFormStyle::fsStayOnTop);
}

// ---- closing ----------------------------------------------------------------------------------

void TFormNewYearSetup::cxButtonCancelClick(TPersistent*) {
  if (FRunning) return;
  Close();
}

void TFormNewYearSetup::FormCloseQuery(TPersistent*, bool& CanClose) {
  // The run walks the club table that closing deletes.
  if (FRunning) CanClose = false;
}

void TFormNewYearSetup::DeleteClubTable() {
  tblMemTableGenClubforNYS->Close();
  try {
    TRavirQuery("drop table if exists " + NewYearClubTableSql())
        .Exec();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormNewYearSetup.DeleteClubTable: ") + e.what());
  }
}

void TFormNewYearSetup::FormClose(TPersistent*, TCloseAction& Action) {
  FTryingToClose = true;
  DeleteClubTable();
  tblGenClubAssignmentforNYS->Close();
  SetMinuteTimer(true);
  if (TDM1* dm1 = DM1())
    for (ksdb::TKSDBTable* t : {dm1->tblGen_Club_Name, dm1->tblGen_Club_Year, dm1->tblGen_Club_Assignment,
                                dm1->tblGen_Club_Team_Name})
      if (!t->Active()) t->Open();
  Action = TCloseAction::caFree;
}

void ShowNewYearSetup() {
  TComponentRef<TFormNewYearSetup>& open = OpenWizard();
  if (TFormNewYearSetup* wizard = open.Get()) {
    wizard->Show();
    wizard->BringToFront();
    return;
  }
  TFormNewYearSetup* wizard = MakeForm<TFormNewYearSetup>(Application);
  open = wizard;
  wizard->Show();
}

}  // namespace ks
