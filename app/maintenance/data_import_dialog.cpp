#include "app/maintenance/data_import_dialog.h"

#include <cmath>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/log_report.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "app/programme/admin_datasets.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kUsersCaption = "Data Import:  ** disabled because more than 1 user is logged in **";
const char* const kUsersMessage =
    "<<< This utility is disabled because more than one user is logged in. Click Tools > Invoke Maintenance Mode. >>>";
const char* const kBeginNote =
    "The Begin Processing button will be enabled when the source file has been selected in Step 1, and the fields "
    "have been mapped in Step 2, and the Backup utility has been run.";
const char* const kEditedQuestion =
    "The source data was modified in the grid. Do you want those changes to be saved in the external source file? "
    "(recommended) \r\rNote: The import procedure will be using the data as it appears in the Step1 grid even if you "
    "do not save the changes. However, you will probably want to save the changes so that your source file can be "
    "more easily compared to the data that will be displayed in KSdb after the import is complete.";

std::string UpperExtensionOf(const std::string& aPath) {
  const size_t slash = aPath.find_last_of("/\\");
  const size_t dot = aPath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return UpperCase(aPath.substr(dot));
}

std::string ListFormOf(const std::vector<std::string>& aList, const std::string& aWord) {
  for (const std::string& w : aList)
    if (SameText(w, Trim(aWord))) return w;
  return "";
}

}  // namespace

// ---- opening

void TFormDataImportDlg::Created() {
  if (IMainWindowServices* main = MainWindowServices()) main->SetMinuteTimerEnabled(false);
  cxPageControl1->SetActivePage(cxTabSheetIntroduction);
  if (DM1() != nullptr) {
    admin::RefreshOrOpen(DM1()->tblAdministration);
  }
  const TDateTime first = TClubCalendarRoutines::GetFirstDateInClubYear(CurrentClubYear());
  cxLabelClubYear->SetCaption("Current Club Year: " + CurrentClubYear() + "  First Club Date: " + DateToStr(first));
  if (TMainWindowRoutines* main = FormMain()) FMoreThanOneUserLoggedIn = main->GetCountOfUsersLoggedIn() > 1;
  SetMessage("");
  cxLabelNoRegistrationDate->SetVisible(false);
  cxDateEditInitialDataLoad->SetDate(first);
  FStatuses = {"Active", "Archived", "Graduated", "Inactive", "Prospect", "Visitor"};
  FTranslations = {"ESV", "KJV", "NIV", "NKJV", "Spanish"};
  FPaymentTypes = {"Cash", "Check", "Credit Card", "Debit Card", "Money Order", "Online", "Other"};
  cxGridSource->SetEnabled(false);
  cxGridMapping->SetEnabled(false);
  cxGridMappingTVSource_Field_Name->Properties().DropDownRows = 20;
  cxGridSourceTV->OnEditing = [this](TGridView*, int, TGridColumn*, bool& allow) {
    if (allow) FSourceFileWasEdited = true;
  };
  tblImport_Mapping->BeforeEdit = [this](TDataSet* d) { MappingBeforeEdit(d); };
  tblImport_Mapping->BeforePost = [this](TDataSet* d) { MappingBeforePost(d); };
  tblImport_Mapping->AfterPost = [this](TDataSet* d) { MappingAfterPost(d); };
  OpenMappingTable();
  StampRunTables();
}

void TFormDataImportDlg::FormShow(TPersistent*) {
  RefreshImportGate();
  cxRadioButtonInitialDataLoad->SetChecked(true);
  UpdateScenarioOptions();
}

void TFormDataImportDlg::SetMessage(const std::string& aText, TColor aColor) {
  cxLabelMessage->SetCaption(aText);
  cxLabelMessage->SetColor(aColor);
}

void TFormDataImportDlg::AddLogLine(const std::string& aLine) {
  cxMemoLog->SetText(WithLogLine(cxMemoLog->Text(), aLine));
}

TStringList TFormDataImportDlg::LogLines() const {
  return LogTextLines(cxMemoLog->Text());
}

std::string TFormDataImportDlg::StatusOf(const std::string& aWord) const { return ListFormOf(FStatuses, aWord); }
std::string TFormDataImportDlg::TranslationOf(const std::string& aWord) const {
  return ListFormOf(FTranslations, aWord);
}
std::string TFormDataImportDlg::PaymentTypeOf(const std::string& aWord) const {
  return ListFormOf(FPaymentTypes, aWord);
}

void TFormDataImportDlg::SetAlreadyImported(bool Value) {
  FAlreadyImported = Value;
  RefreshImportGate();
}

// ---- the gate

void TFormDataImportDlg::SetGatedControlsEnabled(bool Value) {
  cxButtonBeginProcessing->SetEnabled(Value);
  cxButtonEditSourceFile->SetEnabled(Value);
  cxGridSource->SetEnabled(Value && !FSourceColumns.empty());
  cxGridMapping->SetEnabled(Value && !FSourceColumns.empty());
  cxButtonSaveTheLog->SetEnabled(Value);
  cxButtonPrintTheLog->SetEnabled(Value);
}

void TFormDataImportDlg::RefreshImportGate() {
  SetMessage(cxLabelMessage->Caption(), clWhite);
  cxButtonEditSourceFile->SetEnabled(true);
  cxGridMapping->SetEnabled(!FSourceColumns.empty());
  if (FMoreThanOneUserLoggedIn) {
    SetGatedControlsEnabled(false);
    SetCaption(kUsersCaption);
    SetMessage(kUsersMessage, clYellow);
    return;
  }
  SetCaption("Data Import");
  ksdb::TKSDBTable& administration = *DM1()->tblAdministration;
  if (!administration.Active()) administration.Open();
  const TDateTime last = administration.FieldByName("Last_Backup")->AsDateTime();
  const int days = static_cast<int>(std::floor(std::fabs(static_cast<double>(UiNow()) - static_cast<double>(last))));
  if (days >= 2) {
    SetGatedControlsEnabled(false);
    const std::string n = std::to_string(days);
    SetCaption("Data Import:  ** disabled because the last backup was created " + n + " days ago. >>>");
    SetMessage("<<< This utility is disabled because the last backup was created " + n + " days ago. >>>", clYellow);
    cxLabelBackupNote->SetCaption("This utility is disabled because the last backup was created " + n + " days ago. ");
    cxLabelBackupNote->SetColor(clYellow);
    return;
  }
  cxLabelBackupNote->SetCaption("");
  cxLabelBackupNote->SetColor(clBtnFace);
  cxGridSource->SetEnabled(!FSourceColumns.empty());
  const std::string ext = UpperExtensionOf(FSourceFile);
  const bool ready = !Trim(cxButtonEditSourceFile->Text()).empty() && GetMappedFieldCount() > 0 &&
                     (ext == ".XLS" || ext == ".CSV" || ext == ".TXT") && FRequiredFieldsMapped;
  cxButtonBeginProcessing->SetEnabled(ready);
  if (ready) cxLabelBeginNote->SetCaption("");
  if (FAlreadyImported) {
    cxButtonBeginProcessing->SetEnabled(false);
    SetMessage("The selected source file has already been imported.", clYellow);
    // The log now holds the run: it can be saved and printed.
    cxButtonSaveTheLog->SetEnabled(true);
    cxButtonPrintTheLog->SetEnabled(true);
  } else {
    cxButtonSaveTheLog->SetEnabled(ready);
    cxButtonPrintTheLog->SetEnabled(ready);
  }
}

// ---- pages

void TFormDataImportDlg::cxPageControl1Change(TPersistent*) {
  if (FChangingPage) return;
  FChangingPage = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{FChangingPage};
  if (FSourceFileWasEdited) {
    LoadSourceColumnNames();
    SetMessage("The source file has been modified.");
    if (AskYesNo(kEditedQuestion)) {
      SaveSourceEdits();
      SetMessage("");
      FSourceFileWasEdited = false;
    }
  }
  SetMessage("");
  TTabSheet* page = cxPageControl1->ActivePage();
  bool checksRun = true;
  if (page == cxTabSheetStep1) {
    if (FSourceColumns.empty()) SetMessage("Select the input source file and then click the Import button.");
  } else if (page == cxTabSheetStep2) {
    if (cxListBoxUnassigned->Items.Count() == 0) LoadSourceColumnNames();
    SetMessage("Map the Source File Columns to the appropriate KSdb Fields Names.");
  } else if (page == cxTabSheetStep3) {
    SetMessage("Select the applicable scenario and related options.");
    if (tblImport_Mapping->Active()) UpdateScenarioOptions();
  } else if (page == cxTabSheetStep4) {
    if (Trim(cxButtonEditSourceFile->Text()).empty()) {
      checksRun = false;
    } else {
      PostPendingMapping();
      if (CheckRequiredMappings()) CheckImportantMappings();
    }
  }
  if (!checksRun) return;
  PostPendingMapping();
  RefreshImportGate();
}

// ---- closing

void TFormDataImportDlg::cxButtonCloseClick(TPersistent*) {
  // During a run the button reads "Cancel": nothing stops a run once begun.
  if (FRunning) {
    SetMessage(DataImportNotCancellableMessage);
    return;
  }
  Close();
}

void TFormDataImportDlg::FormClose(TPersistent*, TCloseAction& Action) {
  Action = TCloseAction::caFree;
  for (ksdb::TKSDBTable* t : {tblImport_Mapping, tblImported, tblCommunication, tblHousehold, tblPerson, tblPayment,
                              tblGen_Club_Team_Name, tblGen_Church_Name, tblGen_School_Name}) {
    if (admin::Editing(t)) t->Cancel();
    t->Close();
  }
  qryMappingReport->Close();
  qryImport->Close();
  if (DM1() != nullptr) DM1()->CloseAllDataSets();
  FStatuses.clear();
  FTranslations.clear();
  FPaymentTypes.clear();
  if (FSourceFileWasEdited && AskYesNo("Do you want to save the changes you made to the source file?")) SaveSourceEdits();
  if (TFormManager* manager = FormManager()) manager->RemoveWindow(this);
  if (IMainWindowServices* main = MainWindowServices()) main->SetMinuteTimerEnabled(true);
}

void RegisterDataImportDialog() {
  TFormManager::RegisterFormClass("TFormDataImportDlg", [](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
    TFormDataImportDlg* f = MakeForm<TFormDataImportDlg>(Owner);
    f->Show();
    return f;
  });
}

}  // namespace ks
