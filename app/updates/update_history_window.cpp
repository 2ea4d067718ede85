#include "app/updates/update_history_window.h"

#include "app/foundation/error_log.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

bool Pending(const TDataSet& aTable) {
  return aTable.State() == TDataSetState::dsEdit || aTable.State() == TDataSetState::dsInsert;
}

}  // namespace

void TFormUpdateHistoryDlg::Created() {
  SetBounds(Left(), Top(), 840, 570);
  auto advice = [](TDataSet* d, EDatabaseError& e, TDataAction& a) { a = HandleDataSetError(d, e); };
  tblUpdateHistory->OnEditError = advice;
  tblUpdateHistory->OnPostError = advice;
  tblUpdateHistory->OnDeleteError = advice;
  FPrintLink = std::make_unique<TGridPrintLink>(nullptr);
  FPrintLink->SetView(tvUpdateHistory);
  FPrintLink->ReportTitle = "Update History";
  FPrintLink->Caption = "Update History";
  TReportPageSetup page = TGridPrintLink::LandscapeLetter();
  page.LeftMargin = page.TopMargin = page.RightMargin = page.BottomMargin = Inches(0.5);
  FPrintLink->Page = page;
  const bool mayEdit = CurrentAccountType() == "Administrator" && IsPrimaryDatabase();
  btnEditMode->SetEnabled(mayEdit);
  miEditMode->Enabled = mayEdit;
  ApplyEditMode();
}

void TFormUpdateHistoryDlg::FormShow(TPersistent*) {
  cxGrid1->SetFocus();
  ksdb::TKSDBTable& table = *tblUpdateHistory;
  table.DisableControls();
  struct TResume {
    ksdb::TKSDBTable& Table;
    ~TResume() { Table.EnableControls(); }
  } resume{table};
  table.SetRemoteReadSize(300);
  if (!table.Active()) table.Open();
  table.First();
  table.Last();
}

void TFormUpdateHistoryDlg::ActionCloseExecute(TPersistent*) { Close(); }

void TFormUpdateHistoryDlg::ActionRefreshExecute(TPersistent*) {
  ksdb::TKSDBTable& table = *tblUpdateHistory;
  if (table.Active())
    table.Refresh();
  else
    table.Open();
}

void TFormUpdateHistoryDlg::ActionPrintPreviewExecute(TPersistent*) {
  FPrintLink->ReportTitle = "Update History";
  FPrintLink->Preview();
}

void TFormUpdateHistoryDlg::miEditModeClick(TPersistent*) {
  if (!btnEditMode->Enabled()) return;
  btnEditMode->Click();
}

void TFormUpdateHistoryDlg::btnEditModeClick(TPersistent*) {
  if (btnEditMode->Down())
    ShowWarningMessage("Caution! Do not edit these records unless instructed to do so by tech support.");
  ApplyEditMode();
}

void TFormUpdateHistoryDlg::ApplyEditMode() {
  const bool editing = btnEditMode->Down();
  ksdb::TKSDBTable& table = *tblUpdateHistory;
  // A cell being edited reaches its field first.
  if (tvUpdateHistory->IsEditing()) tvUpdateHistory->PostEditValue();
  if (table.Active()) {
    if (Pending(table)) table.Post();
    table.Last();
  }
  tvUpdateHistory->Editing = editing;
  tvUpdateHistory->CellSelect = editing;
  tvUpdateHistory->Invalidate();
  memoDescription->SetReadOnly(!editing);
  miEditMode->SetChecked(editing);
}

void TFormUpdateHistoryDlg::FormClose(TPersistent*, TCloseAction& Action) {
  Action = TCloseAction::caFree;
  ksdb::TKSDBTable& table = *tblUpdateHistory;
  if (tvUpdateHistory->IsEditing()) tvUpdateHistory->PostEditValue();
  if (table.Active() && Pending(table)) {
    if (AskYesNo("Save changes?"))
      table.Post();
    else
      table.Cancel();
  }
}

}  // namespace ks
