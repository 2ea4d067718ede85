/*
 * Binds the column grid to one report's rows: showing the form opens the query, and either button
 * settles the row still being edited.
 */
#include "app/reports/report_columns_dialog.h"

#include "app/foundation/dm1.h"
#include "app/foundation/shared_tables.h"
#include "platform/data/dbtypes.h"
#include "platform/data/fields.h"

namespace ks {

void TFormReportColumnsDlg::Created() {
  TDialogAncestor::Created();
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  pnlNoteDues->SetVisible(!option.FieldByName("DuesAreCollected")->AsBoolean());
}

void TFormReportColumnsDlg::FormShow(TPersistent*) {
  // The parameter counts at opening, so the query closes first.
  qryReport_Column->Close();
  qryReport_Column->ParamByName("vReportID")->SetAsInteger(FReportID);
  qryReport_Column->SetRequestLive(true);
  qryReport_Column->Open();
}

void TFormReportColumnsDlg::cxButtonOkClick(TPersistent*) {
  // Text still in the cell editor must reach the row before Post.
  cxGrid1DBTableView1->PostEditValue();
  if (IsEditMode(qryReport_Column->State())) qryReport_Column->Post();
}

void TFormReportColumnsDlg::cxButtonCancelClick(TPersistent*) {
  cxGrid1DBTableView1->HideEditor(false);
  if (IsEditMode(qryReport_Column->State())) qryReport_Column->Cancel();
}

}  // namespace ks
