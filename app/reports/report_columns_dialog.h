// TFormReportColumnsDlg: which columns of a report print.  The grid edits
// the Report_Column rows of one ReportID through a live query: a change
// of a row is posted when the user moves to another row; OK posts the last
// one, Cancel drops only the change of the current row.  The caller sets
// ReportID, shows the dialog modally and re-reads its own columns after.
#pragma once

#include "app/foundation/dialog_ancestor.h"
#include "layouts/TFormReportColumnsDlg.layout.h"

namespace ks {

class TFormReportColumnsDlg : public TFormReportColumnsDlgLayout<TFormReportColumnsDlg, TDialogAncestor> {
  friend TFormReportColumnsDlgLayout;

 public:
  using TFormReportColumnsDlgLayout::TFormReportColumnsDlgLayout;

  int ReportID() const { return FReportID; }
  void SetReportID(int Value) { FReportID = Value; }

 protected:
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void cxButtonOkClick(TPersistent* Sender);
  void cxButtonCancelClick(TPersistent* Sender);

  int FReportID = 0;
};

}  // namespace ks
