#include "app/maintenance/data_merge_dialog.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "app/foundation/app_settings.h"
#include "app/foundation/data_folder_rule.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/drives.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/log_report.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/kept_query.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/members/list_fields.h"
#include "engine/access/session.h"
#include "platform/data/fields.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

ksdb::TKSDBTable& TFormDataMergeDlg::Administration() {
  if (!tblAdministration->Active()) tblAdministration->Open();
  return *tblAdministration;
}

void TFormDataMergeDlg::AddTablePasswords() {
  TRegistryIniFile* settings = SettingsIniFile();
  if (settings == nullptr) return;
  ksdb::TKSDBSession* session = ksdb::GetDefaultSession();
  for (const char* key : {"DatabasePassword", "TablePassword1", "TablePassword2"}) {
    const std::string password = settings->ReadString(SettingsSection, key, "");
    if (!password.empty()) session->AddPassword(password);
  }
}

void TFormDataMergeDlg::Created() {
  FInvalidExecutableFileName = false;
  FSecondaryFound = false;
  FVersionWarningShown = false;
  FPrimaryVerified = false;
  FVersionMismatch = false;
  FSecondaryVersion.clear();
  FCheckoutKey = 0;
  FSuppressEvents = true;
  AddTablePasswords();

  cxPageControl1->SetActivePage(cxTabSheetMain);
  cxPageControlStep3->SetActivePage(cxTabSheetExistingGroups);
  cxRadioButtonExistingGroups->SetChecked(true);
  SetMessage("");
  cxTextEditSecondaryDbName->SetText("");
  cxMemo1->SetText("");

  // A Secondary copy named by an earlier run is opened again.
  if (!dbImport->Directory().empty()) {
    try {
      dbImport->Open();
    } catch (const std::exception& e) {
      ShowErrorMessage(e.what());
    }
  }

  FCheckoutBasis = Administration().FieldByName("Checkout_Basis")->AsString();
  CreateCheckinWorkTables();
  tblClub_Checkout->AfterPost = [this](TDataSet* d) { tblClub_CheckoutAfterPost(d); };
  tblHousehold_Checkout->BeforePost = [this](TDataSet* d) { tblHousehold_CheckoutBeforePost(d); };
  tblHousehold_Checkout->AfterPost = [this](TDataSet* d) { tblHousehold_CheckoutAfterPost(d); };
  CreateListFields(*tblClub_Checkout, {}, {"LockIcon"});
  CreateListFields(*tblHousehold_Checkout, {}, {"LockIcon"});
  tblHousehold_Checkout->Open();
  RecountHouseholdCheckout();

  FillCheckListBoxWithActiveClubNames(cxCheckListBoxClubNames, CurrentClubYear());
  FillDriveList();
  FDrivePath = DrivePath();
  FClubYearGatePassed = CurrentClubYear() == TClubCalendarRoutines::GetLatestClubSessionClubYear();
}

void TFormDataMergeDlg::FillDriveList() {
  const std::string current = cxDBShellComboBoxDrive->Text();
  cxDBShellComboBoxDrive->Items.Clear();
  for (const std::string& drive : ListDrives()) cxDBShellComboBoxDrive->Items.Add(drive);
  if (!current.empty() && cxDBShellComboBoxDrive->Items.IndexOf(current) < 0) cxDBShellComboBoxDrive->Items.Add(current);
}

std::string TFormDataMergeDlg::DrivePath() const { return cxDBShellComboBoxDrive->Text(); }

void TFormDataMergeDlg::SetDrivePathQuietly(const std::string& aPath) {
  const bool suppressed = FSuppressEvents;
  FSuppressEvents = true;
  if (!aPath.empty() && cxDBShellComboBoxDrive->Items.IndexOf(aPath) < 0) cxDBShellComboBoxDrive->Items.Add(aPath);
  cxDBShellComboBoxDrive->SetText(aPath);
  FDrivePath = aPath;
  FSuppressEvents = suppressed;
}

bool TFormDataMergeDlg::CheckInChosen() const { return cxRadioButtonCheckIn->Checked(); }
bool TFormDataMergeDlg::CheckOutChosen() const { return cxRadioButtonCheckOut->Checked(); }

// The log keeps its text as the other maintenance windows do, so an empty
// line stays when the next one is added.
void TFormDataMergeDlg::AddLogLine(const std::string& aLine) { cxMemo1->SetText(WithLogLine(cxMemo1->Text(), aLine)); }

TStringList TFormDataMergeDlg::LogLines() const { return LogTextLines(cxMemo1->Text()); }

void TFormDataMergeDlg::SetMessage(const std::string& aText) { cxLabelMessage->SetCaption(aText); }

void TFormDataMergeDlg::AddStatusLine(const std::string& aLine) {
  TStringList lines = cxMemoStatus->Lines();
  if (cxMemoStatus->Text().empty()) lines.Clear();
  lines.Add(aLine);
  cxMemoStatus->SetLines(lines);
}

TStringList TFormDataMergeDlg::StatusLines() const {
  if (cxMemoStatus->Text().empty()) return {};
  return cxMemoStatus->Lines();
}

void TFormDataMergeDlg::ClearClubChoices() {
  const bool suppressed = FSuppressEvents;
  FSuppressEvents = true;
  FUpdatingCheckComboBox = true;
  for (int i = 0; i < cxCheckListBoxClubNames->Items.Count(); ++i) cxCheckListBoxClubNames->SetChecked(i, false);
  for (TCheckComboBox* combo : {cxCheckComboBoxTeamColors, cxCheckComboBoxTeamNames}) {
    for (int i = 0; i < combo->Items.Count(); ++i) combo->SetChecked(i, false);
  }
  cxTextEditSecondaryDbName->SetText("");
  FUpdatingCheckComboBox = false;
  FSuppressEvents = suppressed;
}

void TFormDataMergeDlg::tblClub_CheckoutCalcFields(TDataSet*) {
  TField* icon = tblClub_Checkout->FindField("LockIcon");
  if (icon == nullptr || cxPageControlStep3->ActivePage() != cxTabSheetExistingGroups) return;
  const int32_t key = tblClub_Checkout->FieldByName("Checkout_Key")->AsInteger();
  const bool ticked = tblClub_Checkout->FieldByName("IsSelected")->AsBoolean();
  icon->SetAsInteger(CheckInChosen() && ticked && key >= 2 ? 2 : key > 0 ? 1 : 0);
}

void TFormDataMergeDlg::tblHousehold_CheckoutCalcFields(TDataSet*) {
  TField* icon = tblHousehold_Checkout->FindField("LockIcon");
  if (icon == nullptr) return;
  const int32_t key = tblHousehold_Checkout->FieldByName("Checkout_Key")->AsInteger();
  const bool ticked = tblHousehold_Checkout->FieldByName("IsSelected")->AsBoolean();
  icon->SetAsInteger(CheckInChosen() && ticked && key >= 2 ? 2 : key > 0 ? 1 : 0);
}


// ---- the frame

namespace {

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// "December 5, 2026, 05:00 PM".
std::string StepOneDateText(TDateTime aMoment) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(aMoment, year, month, day);
  DecodeTime(aMoment, hour, minute, second, msec);
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d %s", hour12, minute, hour < 12 ? "AM" : "PM");
  return std::string(kMonthNames[month - 1]) + " " + std::to_string(day) + ", " + std::to_string(year) + ", " + time;
}

const TColor kWaitingColor = clYellow;

}  // namespace

void TFormDataMergeDlg::SetStepsEnabled(bool aEnabled) {
  for (TControl* c : std::initializer_list<TControl*>{
           PanelStep2, PanelStep3, PanelStep4, cxLabelStep2, cxLabelStep3, cxLabelStep4, cxButtonBackup, cxButtonRun,
           cxButtonPrint, cxButtonRefresh, cxDBShellComboBoxDrive, cxMemoStatus, PanelLegend, cxCheckBoxExcludeArchived,
           cxCheckBoxExcludeLIT, cxLabelMemberCount, cxLabelStatusTitle, cxRadioButtonClubNames,
           cxRadioButtonExistingGroups, cxRadioButtonHouseholdNames, cxCheckBoxShowDetails})
    c->SetEnabled(aEnabled);
}

void TFormDataMergeDlg::FormShow(TPersistent*) {
  PanelStep1->SetVisible(true);
  PanelStep3->SetVisible(true);
  cxTabSheetMain->SetCaption("Main");
  cxLabelCheckoutKey->SetVisible(false);
  cxLabelReqSpace->SetVisible(false);
  cxLabelFreeSpace->SetVisible(false);
  cxButtonRun->SetEnabled(false);
  cxCheckBoxShowDetails->SetEnabled(false);
  FSuppressEvents = false;

  ShowStepTexts();
  cxGrid1->SetEnabled(false);
  cxGrid2->SetEnabled(false);
  cxRadioButtonCheckIn->SetEnabled(GetNumberOfCheckoutKeysInUse() > 0);

  // Waiting for the first choice.
  cxLabelMessage->SetColor(kWaitingColor);
  SetMessage("Go to Step 1 and select the procedure you want to run");
  PanelStep1->SetEnabled(true);
  cxLabelStep1->SetEnabled(true);
  SetStepsEnabled(false);
  cxGrid1->SetVisible(false);
  cxGrid2->SetVisible(false);
  cxLabelResetFootnote->SetVisible(true);
  cxLabelResetFootnote->SetEnabled(false);

  const std::string latest = TClubCalendarRoutines::GetLatestClubSessionClubYear();
  FClubYearGatePassed = CurrentClubYear() == latest;
  if (!FClubYearGatePassed) {
    const std::string text = "The Check-in/Check-out procedures may only be run when the latest Club Year of " + latest +
                             " is selected as the Current Club Year.";
    SetMessage(text);
    ShowErrorMessage(text);
  }
  BringToFront();

  const std::string exe =
      Application != nullptr ? std::filesystem::path(Application->ExeName).filename().string() : std::string();
  if (!SameText(exe, ProgramFileName)) {
    FInvalidExecutableFileName = true;
    ShowInformationMessage("The executable file you are running is named \"" + exe +
                           "\". This file may not be used to create a Secondary database. The correct application "
                           "file is named \"" + std::string(ProgramFileName) + "\". ");
    SetStepsEnabled(false);
    PanelStep1->SetEnabled(false);
    cxLabelStep1->SetEnabled(false);
    cxRadioButtonCheckIn->SetEnabled(false);
    cxRadioButtonCheckOut->SetEnabled(false);
    cxButtonSaveTheLog->SetEnabled(false);
    cxLabelMessage->SetColor(kWaitingColor);
    SetMessage("A valid executable file name is required to use this feature.");
  }
}

void TFormDataMergeDlg::ShowStepTexts() {
  SetCaption("Database Check-out / Check-in");
  SetMessage("");
  cxLabelStep1->SetCaption("Step 1. If the computer's date of " + StepOneDateText(UiNow()) +
                           " is accurate, select a procedure:");
  const bool suppressed = FSuppressEvents;
  FSuppressEvents = true;
  if (CheckInChosen()) {
    cxLabelStep2->SetCaption("Step 2. Select the USB drive containing the Secondary database to be checked in:");
    cxRadioButtonExistingGroups->SetChecked(true);
    cxPageControlStep3->SetActivePage(cxTabSheetExistingGroups);
    cxLabelStep4->SetCaption("Step 4. Click \"Run\" to begin the check-in procedure");
    cxLabelResetFootnote->SetVisible(true);
    cxGrid1DBTV1->CellSelect = false;
    cxGrid2DBTV1->CellSelect = false;
    cxCheckBoxExcludeArchived->SetVisible(false);
    cxLabelMemberCount->SetVisible(false);
    ShowCheckinStatus();
  } else {
    cxLabelStep2->SetCaption("Step 2. Select the USB drive where the Secondary Database will be created:");
    if (FCheckoutBasis == "Club Names") {
      cxRadioButtonClubNames->SetVisible(true);
      cxRadioButtonClubNames->SetEnabled(true);
      cxRadioButtonExistingGroups->SetEnabled(true);
      cxRadioButtonExistingGroups->SetChecked(true);
      cxPageControlStep3->SetActivePage(cxTabSheetExistingGroups);
    } else if (FCheckoutBasis == "Household Names") {
      cxRadioButtonHouseholdNames->SetChecked(true);
      cxPageControlStep3->SetActivePage(cxTabSheetHouseholds);
      cxRadioButtonExistingGroups->SetEnabled(false);
    } else {
      cxRadioButtonClubNames->SetVisible(true);
      cxRadioButtonClubNames->SetEnabled(true);
      cxRadioButtonClubNames->SetChecked(true);
      cxPageControlStep3->SetActivePage(cxTabSheetClubs);
    }
    cxLabelStep4->SetCaption("Step 4. Click \"Run\" to begin the check-out procedure");
    cxGrid1DBTV1->CellSelect = true;
    cxGrid2DBTV1->CellSelect = true;
    cxCheckBoxExcludeArchived->SetVisible(true);
    cxLabelMemberCount->SetVisible(true);
    ShowCheckedOutGroups();
  }
  FSuppressEvents = suppressed;
}

void TFormDataMergeDlg::cxRadioButtonCheckOutClick(TPersistent*) {
  if (FInvalidExecutableFileName || FSuppressEvents) return;
  cxLabelMessage->SetColor(clBtnFace);
  SetMessage("");
  SetStepsEnabled(true);
  cxGrid1->SetVisible(true);
  cxGrid2->SetVisible(true);
  cxLabelResetFootnote->SetEnabled(true);
  cxLabelHouseholdFootnote->SetVisible(cxPageControlStep3->ActivePage() == cxTabSheetHouseholds);
  ShowStepTexts();
  cxLabelHouseholdFootnote->SetVisible(cxPageControlStep3->ActivePage() == cxTabSheetHouseholds);
  SetCheckoutClubValues();
  CheckTargetDriveSpace();
  CheckUsersAndVersion();
  TFont font = cxButtonBackup->Font();
  font.Style = static_cast<uint8_t>(font.Style & ~fsBold);
  cxButtonBackup->SetFont(font);
  cxGrid1->SetEnabled(true);
  cxGrid2->SetEnabled(true);
  cxCheckBoxShowDetails->SetVisible(false);
  cxCheckBoxShowDetails->SetEnabled(false);
  cxButtonRefreshClick(this);
}

void TFormDataMergeDlg::cxRadioButtonCheckInClick(TPersistent*) {
  if (FInvalidExecutableFileName || FSuppressEvents) return;
  cxRadioButtonClubNames->SetVisible(false);
  cxLabelMessage->SetColor(clBtnFace);
  SetMessage("");
  SetStepsEnabled(true);
  cxGrid1->SetVisible(true);
  cxGrid2->SetVisible(true);
  cxLabelResetFootnote->SetEnabled(true);
  ShowStepTexts();
  cxButtonRefreshClick(this);
  TFont font = cxButtonBackup->Font();
  font.Style = static_cast<uint8_t>(font.Style | fsBold);
  cxButtonBackup->SetFont(font);
  cxGrid1->SetEnabled(true);
  cxGrid2->SetEnabled(true);
  cxCheckBoxShowDetails->SetVisible(true);
  cxCheckBoxShowDetails->SetEnabled(true);
  const bool suppressed = FSuppressEvents;
  FSuppressEvents = true;
  if (FCheckoutBasis == "Household Names") {
    cxRadioButtonHouseholdNames->SetEnabled(true);
    cxRadioButtonHouseholdNames->SetChecked(true);
    cxPageControlStep3->SetActivePage(cxTabSheetHouseholds);
  } else {
    cxRadioButtonExistingGroups->SetChecked(true);
    cxPageControlStep3->SetActivePage(cxTabSheetExistingGroups);
  }
  FSuppressEvents = suppressed;
}

void TFormDataMergeDlg::SaveCheckoutBasis() {
  if (GetNumberOfCheckoutKeysInUse() == 0) FCheckoutBasis.clear();
  ksdb::TKSDBTable& admin = Administration();
  admin.Refresh();
  if (admin.State() != dsEdit) admin.Edit();
  admin.FieldByName("Checkout_Basis")->SetAsString(FCheckoutBasis);
  admin.Post();
}

void TFormDataMergeDlg::cxButtonRunClick(TPersistent*) {
  TMainWindowRoutines* main = FormMain();
  // Another user may have logged in since the mode was chosen.
  FUsersLoggedIn = main != nullptr ? main->GetCountOfUsersLoggedIn() : 1;
  if (FUsersLoggedIn >= 2) {
    CheckUsersAndVersion();
    cxButtonRun->SetEnabled(false);
    return;
  }
  FRunning = true;
  FCancelRequested = false;
  cxButtonCancel->SetCaption("Cancel");
  cxButtonCancel->ModalResult = mrNone;
  if (main != nullptr) {
    main->RunningMergeOrCheckin = true;
    main->SetMinuteTimerEnabled(false);
  }
  bool maintenance = false;
  // Whatever the run does, the frame ends: the basis saved, the flag,
  // maintenance mode and the timer back.
  auto endRun = [&] {
    FRunning = false;
    cxButtonCancel->SetCaption("&Close");
    cxButtonCancel->ModalResult = mrCancel;
    try {
      SaveCheckoutBasis();
    } catch (const std::exception& e) {
      WriteErrorLog(std::string("FormDataMergeDlg.SaveCheckoutBasis: ") + e.what());
    }
    if (main != nullptr) {
      main->SetFormCaption();
      main->RunningMergeOrCheckin = false;
      if (maintenance) {
        try {
          main->ReleaseMaintenanceModeWithoutMessageDlg();
        } catch (const std::exception& e) {
          WriteErrorLog(std::string("FormDataMergeDlg.cxButtonRunClick: ") + e.what());
        }
      }
    }
    cxButtonRun->SetEnabled(false);
    cxButtonSaveTheLog->SetEnabled(!cxMemo1->Text().empty());
    cxButtonPrint->SetEnabled(!cxMemo1->Text().empty());
  };
  try {
    if (main != nullptr) {
      main->InvokeMaintenanceModeWithoutMessageDlg();
      maintenance = true;
    }
    if (CheckInChosen()) {
      RunCheckin();
    } else if (CheckOutChosen()) {
      RunCheckOut();
    }
  } catch (...) {
    endRun();
    if (main != nullptr) main->SetMinuteTimerEnabled(true);
    throw;
  }
  endRun();
  if (Application != nullptr) {
    Application->ProcessMessages();
    Application->Sleep(1000);
  }
  ShowStepTexts();
  if (main != nullptr) main->SetMinuteTimerEnabled(true);
}

void TFormDataMergeDlg::CreateCheckinWorkTables() { FIdMaps.Create(); }
void TFormDataMergeDlg::FreeCheckinWorkTables() { FIdMaps.Free(); }

void TFormDataMergeDlg::cxButtonCancelClick(TPersistent*) {
  if (!FRunning) return;
  FCancelRequested = true;
  Close();
}

void TFormDataMergeDlg::cxButtonBackupClick(TPersistent*) {
  TForm* dialog = TFormManager::CreateDialog(DatabaseUtilitiesDialogClass, this);
  if (dialog == nullptr) {
    ShowInformationMessage(UtilitiesNotAvailableMessage);
    return;
  }
  if (auto* utilities = dynamic_cast<IDatabaseUtilitiesDialog*>(dialog)) utilities->SetIsBackupOnly(true);
  FBackupWindowOpen = true;
  try {
    ShowModalAndFree(dialog);
  } catch (...) {
    FBackupWindowOpen = false;
    throw;
  }
  FBackupWindowOpen = false;
}

void TFormDataMergeDlg::cxButtonSaveTheLogClick(TPersistent*) {
  SaveDialog1->FileName = std::string(CheckInChosen() ? "KS Check-in Log " : "KS Check-out Log ") +
                          DateTextForFileNames(UiNow()) + ".txt";
  if (SaveDialog1->Execute()) SaveLogLinesToFile(LogLines(), SaveDialog1->FileName);
}

void TFormDataMergeDlg::cxButtonPrintClick(TPersistent*) {
  TLogReportOptions options;
  options.Title = CheckInChosen() ? "Check-in Log" : "Check-out Log";
  // The default page: Letter with margins of a quarter inch.
  options.PrintDateTime = UiNow();
  FLastLogPrint = PrintLogLines(LogLines(), options);
}

void TFormDataMergeDlg::ClearErrantCheckoutKeys() {
  if (!IsPrimaryDatabase() || GetNumberOfCheckoutKeysInUse() != 0) return;
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  try {
    // A group table that cannot be read is no sign that no group is out.
    if (CountOf("select count(*) from Club_Checkout where Checkout_Key > 0") > 0) return;
    if (CountOf("select count(*) from Household_Checkout where Checkout_Key > 0") > 0) return;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormDataMergeDlg.FormClose: ") + e.what());
    return;
  }
  int32_t keys = 0;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select distinct Checkout_Key from Person where Checkout_Key > 0");
    q.Open();
    for (; !q.Eof(); q.Next()) ++keys;
  }
  if (keys == 0) return;
  std::string text = std::to_string(keys) + " errant Checkout_Key value(s) were cleared from the Person table, ";
  int32_t rows = 0;
  db.StartTransaction();
  try {
    rows = db.Execute("update Person set IsCheckedOut = False, Checkout_Key = null where Checkout_Key <> null");
    db.Commit(true);
  } catch (...) {
    db.Rollback();
    throw;
  }
  text += std::to_string(rows) + " records were updated.";
  WriteErrorLog(text);
  ShowInformationMessage(text + "\r\nThe issue has been resolved, but if this happens again, please contact tech support.");
}

void TFormDataMergeDlg::FormClose(TPersistent*, TCloseAction&) {
  FExiting = true;
  TMainWindowRoutines* main = FormMain();
  try {
    SaveCheckoutBasis();
    for (ksdb::TKSDBDatabase* db : {dbImport, dbCheckedOut}) {
      db->CloseDataSets();
      db->Close();
    }
    for (ksdb::TKSDBTable* t : {tblClub_Checkout, tblHousehold_Checkout, tblScratch}) {
      if (t->Active()) t->FlushBuffers();
      t->Close();
    }
    for (ksdb::TKSDBQuery* q : {qrySelection, qryScratch}) {
      q->Close();
      q->UnPrepare();
    }
    TKeptQuery::ReleaseAll();
    FreeCheckinWorkTables();
    DM0()->KSDBDatabase1->Execute("update Club_Checkout set IsSelected = False");
    DM0()->KSDBDatabase1->Execute("update Household_Checkout set IsSelected = False");
    ClearErrantCheckoutKeys();
    if (tblAdministration->Active()) tblAdministration->FlushBuffers();
    tblAdministration->Close();
    if (TDM1* dm1 = DM1()) dm1->CloseAllDataSets();
    if (TFormManager* manager = FormManager()) manager->RefreshAllOpenLists();
    if (main != nullptr) {
      main->NeedToRefreshHomePageAttendance = true;
      main->RunningMergeOrCheckin = false;
    }
    if (TRegistryIniFile* settings = SettingsIniFile()) {
      settings->WriteString(SettingsSection, "NumberOfCheckoutKeysInUse", std::to_string(GetNumberOfCheckoutKeysInUse()));
      settings->UpdateFile();
    }
  } catch (...) {
    if (TFormManager* manager = FormManager()) manager->RefreshAdminForm();
    throw;
  }
  if (TFormManager* manager = FormManager()) manager->RefreshAdminForm();
}

void RegisterDataMergeDialog() {
  TFormManager::RegisterDialogClass(DataMergeDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormDataMergeDlg>(Owner);
  });
}

}  // namespace ks
