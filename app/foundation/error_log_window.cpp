/*
 * Shows the shared error log table in a grid and lets administrators delete from it. The form has
 * no dataset of its own: its data source is bound to TDM1's tblError_Log, so moves and deletions
 * act on the component that WriteErrorLog uses. Selected rows are deleted one by one through the
 * table, all rows by one SQL statement through Query1 followed by a refresh.
 */
#include "app/foundation/error_log_window.h"

#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/gridprint.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

ksdb::TKSDBTable& ErrorLogTable() {
  // Gives each action a readable error instead of a null access.
  if (DM1() == nullptr) throw Exception("The tables data module does not exist");
  return *DM1()->tblError_Log;
}

}  // namespace

void TFormErrorLogDlg::Created() {
  ksdb::TKSDBTable& table = ErrorLogTable();
  if (!table.Active()) table.Open();
  table.Last();
  dsErrorLog->SetDataSet(&table);
  // The account type is compared exactly, case included; other accounts can read, refresh and
  // print only.
  const bool administrator = CurrentAccountType() == "Administrator";
  ActionDeleteSelected->SetEnabled(administrator);
  ActionDeleteAll->SetEnabled(administrator);
}

void TFormErrorLogDlg::ActionPrintPreviewExecute(TPersistent*) {
  TGridPrintLink link(nullptr);
  link.SetView(tvErrorLog);
  link.ReportTitle = "Error Log";
  link.Caption = "Error Log";
  link.Preview();
}

void TFormErrorLogDlg::ActionRefreshExecute(TPersistent*) { ErrorLogTable().Refresh(); }

void TFormErrorLogDlg::ActionDeleteSelectedExecute(TPersistent*) {
  if (!AskYesNo("Delete the selected record(s)?")) return;
  ksdb::TKSDBTable& table = ErrorLogTable();
  // The rows as the grid shows them now: its snapshot waits while the
  // table's controls are suspended.
  const std::vector<int> selected = tvErrorLog->SelectedRecords();
  TCursorGuard cursor;
  table.DisableControls();
  ProgressBar1->SetMin(0);
  ProgressBar1->SetMax(static_cast<int>(selected.size()));
  ProgressBar1->SetPosition(0);
  ProgressBar1->Show();
  // The destructor also runs when a deletion throws, so the controls cannot stay disabled. The
  // selection is cleared first, because its row numbers no longer fit once the grid reloads.
  struct TRestore {
    TFormErrorLogDlg& Form;
    ksdb::TKSDBTable& Table;
    ~TRestore() {
      Form.tvErrorLog->ClearSelection();
      Table.EnableControls();
      Form.ProgressBar1->Hide();
    }
  } restore{*this, table};
  for (size_t i = 0; i < selected.size(); ++i) {
    // Row numbers refer to the grid's snapshot, not to the shrinking table, so each row is found
    // again by its ID. One that is already gone is skipped, and the bar still advances.
    const Variant id = tvErrorLog->DataController().Value(selected[i], colErrorLogID);
    if (table.Locate("Error_Log_ID", id, {})) table.Delete();
    ProgressBar1->SetPosition(static_cast<int>(i) + 1);
    Application->ProcessMessages();
  }
}

void TFormErrorLogDlg::ActionDeleteAllExecute(TPersistent*) {
  if (!AskYesNo("Are you sure you want to delete all Error_Log records?")) return;
  ksdb::TKSDBTable& table = ErrorLogTable();
  try {
    ksdb::TKSDBQuery& query = *DM1()->Query1;
    query.Close();
    query.SQL().Clear();
    query.SQL().Add("delete from Error_Log");
    query.ExecSQL();
  } catch (const std::exception& e) {
    ShowErrorMessage(std::string("Database Error: Unable to clear the Error_Log table due to: ") + e.what());
    WriteErrorLog(std::string("FormAdmin.ClearErrorLog failed due to: ") + e.what());
  }
  // Outside the try block, so the grid matches the table after success and failure alike: the
  // statement bypassed this component.
  if (table.Active()) table.Refresh();
}

void TFormErrorLogDlg::ActionCloseExecute(TPersistent*) { Close(); }

void TFormErrorLogDlg::FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }

void TFormErrorLogDlg::tvErrorLogSelectionChanged(TGridView* View) { View->Invalidate(); }

void TFormErrorLogDlg::tvErrorLogSummaryText(TGridView* View, TGridSummaryItem*, const Variant&, std::string& Text) {
  // Three selected rows append "  [3]"; one or none leaves the text unchanged.
  if (View->SelectedRowCount() > 1) Text += "  [" + IntToStr(View->SelectedRowCount()) + "]";
}

}  // namespace ks
