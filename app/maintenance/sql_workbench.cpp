#include "app/maintenance/sql_workbench.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/log_report.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/sql_statement_rules.h"
#include "engine/access/query.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

constexpr int kHeaderHeight = 36;
constexpr int kLiveHeaderHeight = 55;
// Shown while the statement's pause runs, timed with it.
constexpr uint32_t kRunPauseMs = 500;
constexpr unsigned kEditButtons = (1u << static_cast<unsigned>(TNavigateBtn::nbInsert)) |
                                  (1u << static_cast<unsigned>(TNavigateBtn::nbDelete)) |
                                  (1u << static_cast<unsigned>(TNavigateBtn::nbEdit)) |
                                  (1u << static_cast<unsigned>(TNavigateBtn::nbPost));

bool Editing(TDataSet* aDataSet) {
  return aDataSet->Active() && (aDataSet->State() == dsEdit || aDataSet->State() == dsInsert);
}

}  // namespace

bool& SQLWorkbenchLocked() {
  static bool locked = false;
  return locked;
}

std::string WorkbenchElapsedText(int64_t aMilliseconds) {
  if (aMilliseconds < 0) aMilliseconds = 0;
  const int64_t days = aMilliseconds / 86400000;
  const int64_t rest = aMilliseconds % 86400000;
  const int64_t seconds = rest / 1000;
  const int64_t fraction = rest % 1000;
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  std::string result = text;
  if (fraction != 0) {
    std::snprintf(text, sizeof text, ".%03lld0000", static_cast<long long>(fraction));
    result += text;
  }
  if (days > 0) result = std::to_string(days) + "." + result;
  return result;
}

std::string WorkbenchTitleFromFile(const std::string& aFileName) {
  std::string title = std::filesystem::path(aFileName).filename().string();
  if (title.find("SQL_for_") != std::string::npos) title = title.substr(8);
  if (title.find(".txt") != std::string::npos && title.size() >= 4) title.resize(title.size() - 4);
  return title;
}

bool MayOpenSQLWorkbench() {
  return (CurrentAccountType() == "Administrator" && IsPrimaryDatabase()) || CurrentUserID() < 100;
}

// ---- set-up -----------------------------------------------------------------

void TFormSQLWorkbench::SetupTheList() {
  SetWindowState(TWindowState::wsNormal);
  Tag = 1;
  StatusBar->Show();
  FRefusalCount = 0;
  DataSet = qrySQLWorkbench;
  dsList->SetDataSet(qrySQLWorkbench);
  qrySQLWorkbench->AfterOpen = [this](TDataSet* d) { qrySQLWorkbenchAfterOpen(d); };
  cxGridTV->DataController().KeyFieldNames.clear();
  SetLiveHeader(false);
  // No records to open, make or delete here, and no list to refresh.
  for (TAction* a : {ActionRefresh, ActionOpen, ActionNew, ActionDelete, ActionAutoRefresh}) a->SetVisible(false);
  qrySQLWorkbench->SetReadOnly(true);
  SetActiveControl(memoSQL);
  dxBarButtonStayOnTop->SetDown(false);
}

void TFormSQLWorkbench::SetLiveHeader(bool aLive) {
  PanelLiveWarning->SetVisible(aLive);
  PanelClientAreaHeader->SetHeight(aLive ? kLiveHeaderHeight : kHeaderHeight);
  cxGridTV->Editing = aLive;
  cxGridTV->CellSelect = aLive;
  cxDBNavigator1->SetEnabled(true);
  // The record buttons are shown only while the result may be edited.
  const unsigned shown = aLive ? (cxDBNavigator1->VisibleButtons() | kEditButtons)
                               : (cxDBNavigator1->VisibleButtons() & ~kEditButtons);
  cxDBNavigator1->SetVisibleButtons(shown);
}

void TFormSQLWorkbench::SetPanel(int aIndex, const std::string& aText) { StatusBar->Panels(aIndex)->SetText(aText); }

void TFormSQLWorkbench::SetPrintLinkTitles() {
  PrinterLink->Caption = Caption() + " - Grid View";
  PrinterLink->ReportTitle = edtReportTitle->Text();
}

void TFormSQLWorkbench::UpdateListActions() {
  ActionSave->SetEnabled(cxCheckBoxRequestLive->Checked() && qrySQLWorkbench->Active() &&
                         !qrySQLWorkbench->IsEmpty());
}

// ---- Run SQL ----------------------------------------------------------------

void TFormSQLWorkbench::Refuse(const std::string& aLogText, const std::string& aBoxText, bool aMaySetLock) {
  WriteErrorLog(aLogText);
  if (!aBoxText.empty()) ShowErrorMessage(aBoxText);
  ++FRefusalCount;
  if (aMaySetLock && FRefusalCount > 3) SQLWorkbenchLocked() = true;
}

bool TFormSQLWorkbench::ColumnCheck(const std::string& T) {
  ksdb::TKSDBQuery check(nullptr);
  check.SetDatabaseName(RavirDatabaseName);
  bool refused = false;
  {
    TCursorGuard cursor;
    Application->ProcessMessages();
    check.SetSQL(T);
    check.Prepare();
    if (check.TableName().empty()) {
      check.Open();
      for (int i = 0; i < check.FieldCount(); ++i) {
        if (!SameText(check.Fields()[i]->FieldName(), "Password")) continue;
        check.Close();
        WriteErrorLog(PasswordColumnLogText(T, CurrentUserScreenName()));
        ++FRefusalCount;
        refused = true;
        break;
      }
    }
  }
  if (FRefusalCount > 3) SQLWorkbenchLocked() = true;
  check.Close();
  return !refused;
}

void TFormSQLWorkbench::ShowRunError(const std::string& aMessage) {
  BringToFront();
  SetPanel(1, aMessage);
  WriteErrorLog("SQLWorkbench.ActionRunSQLExecute: " + aMessage);
  ShowErrorMessage(aMessage + ".");
}

void TFormSQLWorkbench::CloseForLock() {
  qrySQLWorkbench->Close();
  ShowErrorMessage("The SQL Workbench is no longer available and will now close.");
  TFormManager* manager = FormManager();
  if (manager != nullptr) {
    if (auto* admin = dynamic_cast<IAdminWindow*>(manager->FormAdmin())) admin->DisableSQLWorkbenchButton();
    manager->CloseAllWindows();
  }
  Close();
}

void TFormSQLWorkbench::RunSQL() {
  const std::string T = memoSQL->Text();
  SetPanel(0, "");
  SetPanel(1, "SQL Statement is running... ");
  const TWorkbenchCheck rules = CheckWorkbenchStatement(T, cxCheckBoxRequestLive->Checked(), CurrentUserScreenName());

  // The word tests and the script test.
  bool refused = false;
  for (const TWorkbenchRefusal& r : rules.Refusals) {
    if (!r.MaySetLock) continue;
    if (r.ClosesResult) qrySQLWorkbench->Close();
    Refuse(r.LogText, r.BoxText, true);
    refused = true;
  }
  // The column check over the database.
  if (!refused) {
    try {
      refused = !ColumnCheck(T);
    } catch (const std::exception& e) {
      Screen.SetCursor(TCursor::crDefault);
      ShowRunError(e.what());
      Application->ProcessMessages();
      return;
    }
  }
  // The generic handbook tables.
  if (rules.LiveSwitchOff && cxCheckBoxRequestLive->Checked()) cxCheckBoxRequestLive->SetChecked(false);
  if (!rules.ReadOnlyNotice.empty()) ShowErrorMessage(rules.ReadOnlyNotice);
  for (const TWorkbenchRefusal& r : rules.Refusals) {
    if (r.MaySetLock) continue;
    Refuse(r.LogText, r.BoxText, false);
    refused = true;
  }

  if (SQLWorkbenchLocked()) {
    CloseForLock();
    return;
  }
  if (refused) {
    SetPanel(0, "");
    SetPanel(1, "");
    return;
  }

  const int64_t started = Application->TickMs();
  try {
    TCursorGuard cursor;
    StatusBar->Show();
    Application->Sleep(kRunPauseMs);
    Application->ProcessMessages();
    qrySQLWorkbench->Close();
    qrySQLWorkbench->SetSQL(T);
    const bool live = cxCheckBoxRequestLive->Checked();
    qrySQLWorkbench->SetRequestLive(live);
    qrySQLWorkbench->SetReadOnly(!live);
    const std::string verb = WorkbenchVerb(rules.Kind);
    int rows = 0;
    if (rules.Kind == TStatementKind::Select) {
      qrySQLWorkbench->Open();
      rows = qrySQLWorkbench->RecordCount();
    } else {
      qrySQLWorkbench->ExecSQL();
      rows = qrySQLWorkbench->RowsAffected();
    }
    const int64_t elapsed = Application->TickMs() - started;
    SetPanel(1, "SQL Statement has been executed.  " + std::to_string(rows) + " records have been " + verb + " in " +
                    WorkbenchElapsedText(elapsed) + " seconds");
    cxGrid->Show();
    cxGridTV->ApplyBestFit();
  } catch (const std::exception& e) {
    ShowRunError(e.what());
  }
  Application->ProcessMessages();
}

void TFormSQLWorkbench::qrySQLWorkbenchAfterOpen(TDataSet* aDataSet) {
  TGridDataController& data = cxGridTV->DataController();
  data.BeginUpdate();
  while (cxGridTV->ColumnCount() > 0) delete cxGridTV->Columns(cxGridTV->ColumnCount() - 1);
  for (int i = 0; i < aDataSet->FieldCount(); ++i) {
    TField* field = aDataSet->Fields()[i];
    TGridColumn* column = cxGridTV->CreateColumn();
    column->Caption = field->FieldName();
    column->SetName("col" + field->FieldName());
    column->SetFieldName(field->FieldName());
    column->SetWidth(100);
  }
  data.EndUpdate();
  SetPanel(0, std::to_string(aDataSet->RecordCount()) + " records");
  ActionSave->SetEnabled(cxCheckBoxRequestLive->Checked() && !aDataSet->IsEmpty());
  cxGridTV->Editing = cxCheckBoxRequestLive->Checked() && !qrySQLWorkbench->ReadOnly();
}

// ---- live switch, save, close ----------------------------------------------

void TFormSQLWorkbench::cxCheckBoxRequestLivePropertiesChange(TPersistent*) {
  const bool live = cxCheckBoxRequestLive->Checked();
  if (qrySQLWorkbench->Active()) qrySQLWorkbench->Close();
  if (!live) qrySQLWorkbench->SetReadOnly(true);
  SetLiveHeader(live);
  ActionSave->SetEnabled(false);
}

void TFormSQLWorkbench::ActionSaveExecute(TPersistent*) {
  if (cxGridTV->IsEditing() && !cxGridTV->PostEditValue()) return;
  if (Editing(qrySQLWorkbench)) qrySQLWorkbench->Post();
}

void TFormSQLWorkbench::FormCloseQuery(TPersistent*, bool& CanClose) {
  CanClose = true;
  if (!Editing(qrySQLWorkbench)) return;
  if (AskYesNo("Do you want to save changes to the dataset?")) {
    // The cell being typed in is part of the edit.
    if (cxGridTV->IsEditing() && !cxGridTV->PostEditValue()) {
      CanClose = false;
      return;
    }
    qrySQLWorkbench->Post();
  } else {
    cxGridTV->HideEditor(false);
    qrySQLWorkbench->Cancel();
  }
}

void TFormSQLWorkbench::FormClose(TPersistent*, TCloseAction& Action) {
  if (TFormManager* manager = FormManager()) manager->RemoveWindow(this);
  Action = TCloseAction::caFree;
}

// ---- files, grid options ----------------------------------------------------

void TFormSQLWorkbench::ActionSaveSQLExecute(TPersistent*) {
  SaveDialog1->Title = "KSdb SQL txt file to be saved";
  SaveDialog1->Filter = "Text files (*.txt)|*.TXT";
  SaveDialog1->InitialDir = ExePath();
  SaveDialog1->FileName = "SQL_for_" + edtReportTitle->Text() + ".txt";
  if (!SaveDialog1->Execute()) return;
  std::string file = SaveDialog1->FileName;
  if (std::filesystem::path(file).parent_path().empty()) file = (std::filesystem::path(ExePath()) / file).string();
  SaveLogLinesToFile(memoSQL->Lines(), file);
}

void TFormSQLWorkbench::ActionOpenSQLExecute(TPersistent*) {
  OpenDialog1->Title = "Please select the KSdb SQL txt file you want to load";
  OpenDialog1->Filter = "Text files (*.txt)|*.TXT";
  OpenDialog1->InitialDir = ExePath();
  if (OpenDialog1->Execute() && !OpenDialog1->FileName.empty()) {
    std::ifstream in(OpenDialog1->FileName, std::ios::binary);
    if (!in) throw Exception("Cannot open file \"" + OpenDialog1->FileName + "\"");
    std::ostringstream text;
    text << in.rdbuf();
    memoSQL->SetText(text.str());
    edtReportTitle->SetText(WorkbenchTitleFromFile(OpenDialog1->FileName));
  }
  OpenDialog1->Title.clear();
  OpenDialog1->Filter.clear();
}

void TFormSQLWorkbench::ActionColumnAutoWidthExecute(TPersistent*) {
  cxGridTV->ColumnAutoWidth = ActionColumnAutoWidth->Checked();
  cxGridTV->Invalidate();
}

void TFormSQLWorkbench::dxBarButtonStayOnTopClick(TPersistent*) {
  SetFormStyle(dxBarButtonStayOnTop->Down() ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal);
}

// ---- registration -----------------------------------------------------------

void RegisterSQLWorkbench() {
  TFormManager::RegisterFormClass(SQLWorkbenchClass, [](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
    if (!MayOpenSQLWorkbench()) {
      ShowInformationMessage("The SQL Workbench is available to administrators only.");
      return nullptr;
    }
    return MakeForm<TFormSQLWorkbench>(Owner);
  });
}

}  // namespace ks
