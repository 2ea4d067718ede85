// The data import's run: "Begin Processing", its frame and its log.
#include <exception>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/log_report.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kNotSelected =
    "  The option to set each imported member's Status to Active and Registration as Current was NOT selected.";

}  // namespace

const char* const DataImportNotCancellableMessage = "The import cannot be cancelled once it has started.";

void TFormDataImportDlg::StampRunTables() {
  for (ksdb::TKSDBTable* t : {tblPerson, tblHousehold, tblPayment, tblCommunication})
    t->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  // While a run writes, the window and its tables stay.
  OnCloseQuery = [this](TPersistent*, bool& canClose) {
    if (!FRunning) return;
    canClose = false;
    SetMessage(DataImportNotCancellableMessage);
  };
}

bool TFormDataImportDlg::IsOnlineRegistration() const { return cxRadioButtonOnlineRegistration->Checked(); }

bool TFormDataImportDlg::RegistrationOptionChecked() const {
  return IsOnlineRegistration() ? cxCheckBoxOnlineRegistration->Checked() : cxCheckBoxInitialDataLoad->Checked();
}

void TFormDataImportDlg::LetMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

std::string TFormDataImportDlg::SourceColumnOf(const std::string& aFieldName) {
  OpenMappingTable();
  TDataSet& map = *tblImport_Mapping;
  std::string column;
  for (map.First(); !map.Eof(); map.Next())
    if (SameText(map.FieldByName("KSdb_Field_Name")->AsString(), aFieldName)) {
      column = map.FieldByName("Source_Field_Name")->AsString();
      break;
    }
  map.First();
  return column;
}

void TFormDataImportDlg::LogRunHeading() {
  AddLogLine("Import processing started: " + DateTimeToStr(UiNow()) + ":");
  AddLogLine("");
  const std::string registration = "\"" + SourceColumnOf("Registration_Date") + "\"";
  if (!IsOnlineRegistration()) {
    AddLogLine("Import Scenario: Initial Data Load");
    if (cxCheckBoxInitialDataLoad->Checked())
      AddLogLine("  Set Registration as \"current\" if the date from source column " + registration + " is >= " +
                 DateToStr(cxDateEditInitialDataLoad->Date()) + ".");
    else
      AddLogLine(kNotSelected);
  } else {
    AddLogLine("Import Scenario: Online Registration");
    if (!cxCheckBoxOnlineRegistration->Checked())
      AddLogLine(kNotSelected);
    else if (cxRadioButtonMappedDate->Checked())
      AddLogLine("  Set Registration as \"current\" using the date from source column " + registration + ".");
    else
      AddLogLine("  Set Registration as \"current\" using a date of: " + DateToStr(cxDateEditOnlineRegistration->Date()));
  }
  AddLogLine("");
  AddLogLine("Field Mappings:  Source Columns -> KSdb Fields");
  TDataSet& map = *tblImport_Mapping;
  for (map.First(); !map.Eof(); map.Next()) {
    const std::string column = map.FieldByName("Source_Field_Name")->AsString();
    if (!Trim(column).empty()) AddLogLine("- " + column + " -> " + map.FieldByName("KSdb_Field_Name")->AsString());
  }
  map.First();
  AddLogLine("");
  AddLogLine("Now extracting data from the source file based on the field mappings...");
}

void TFormDataImportDlg::cxButtonBeginProcessingClick(TPersistent*) {
  if (FRunning || !CheckOptionDates()) return;
  PostPendingMapping();
  TMainWindowRoutines* main = FormMain();
  // The gate is read again: someone may have logged in since the window
  // opened, and the run must be alone.
  if (main != nullptr && main->GetCountOfUsersLoggedIn() > 1) {
    FMoreThanOneUserLoggedIn = true;
    RefreshImportGate();
    return;
  }
  FRunning = true;
  Screen.SetCursor(TCursor::crHourGlass);
  const TDateTime start = UiNow();
  cxButtonBeginProcessing->SetEnabled(false);
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetVisible(true);
  cxButtonClose->SetCaption("Cancel");
  std::exception_ptr stop;
  try {
    if (main != nullptr) main->InvokeMaintenanceModeWithoutMessageDlg();
    LogRunHeading();
    LetMessagesThrough();
    ExtractSourceData();
    AddLogLine("Done.");
    AddLogLine("");
    cxProgressBar1->SetPosition(0);
    MoveDataToDestinationTables();
  } catch (...) {
    stop = std::current_exception();
  }
  // The end of the frame, also after a stop.
  try {
    cxButtonClose->SetCaption("&Close");
    cxProgressBar1->SetVisible(false);
    if (DM1() != nullptr) DM1()->CloseAllDataSets();
    if (TFormManager* manager = FormManager()) manager->RefreshAllOpenLists();
  } catch (...) {
    if (!stop) stop = std::current_exception();
  }
  const double seconds = (static_cast<double>(UiNow()) - static_cast<double>(start)) * 86400.0;
  AddLogLine("Processing Ended: " + DateTimeToStr(UiNow()) + "  Elapsed time: " + ElapsedMinutesText(seconds) +
             " minutes");
  FRunning = false;
  SetAlreadyImported(true);
  Screen.SetCursor(TCursor::crDefault);
  if (main != nullptr) main->ReleaseMaintenanceModeWithoutMessageDlg();
  if (stop) std::rethrow_exception(stop);
}

void TFormDataImportDlg::cxButtonSaveTheLogClick(TPersistent*) {
  TSaveDialog dialog(nullptr);
  dialog.Title = "Save the log file as";
  dialog.DefaultExt = "txt";
  dialog.Filter = "Text File|*.txt";
  dialog.FileName = "KS Database Import Log " + DateTextForFileNames(UiNow()) + ".txt";
  if (dialog.Execute()) SaveLogLinesToFile(LogLines(), dialog.FileName);
}

void TFormDataImportDlg::cxButtonPrintTheLogClick(TPersistent*) {
  TLogReportOptions options;
  options.Title = "Keystead Database Import Log";
  options.PrintDateTime = UiNow();
  PrintLogLines(LogLines(), options);
}

}  // namespace ks
