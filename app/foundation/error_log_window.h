// TFormErrorLogDlg: the error log window, in which an administrator reads,
// prints and clears table Error_Log (TDM1's tblError_Log).  Created and
// shown modally by the administration window; it frees itself when closed.
//
// The grid shows the rows read-only, newest first, each description on the
// preview line under its row; the footer counts the rows ("120 errors") and
// adds the number of selected rows when more than one is selected
// ("120 errors  [3]").  The two delete actions are enabled only for an
// "Administrator" account.
#pragma once

#include <string>

#include "platform/grid/grid.h"
#include "platform/ui/ui.h"
// After the kinds it names (the grid's).
#include "layouts/TFormErrorLogDlg.layout.h"

namespace ks {

class TFormErrorLogDlg : public TFormErrorLogDlgLayout<TFormErrorLogDlg> {
  friend TFormErrorLogDlgLayout;

 public:
  using TFormErrorLogDlgLayout::TFormErrorLogDlgLayout;

 protected:
  void Created() override;

 private:
  void ActionPrintPreviewExecute(TPersistent* Sender);
  void ActionRefreshExecute(TPersistent* Sender);
  void ActionDeleteSelectedExecute(TPersistent* Sender);
  void ActionDeleteAllExecute(TPersistent* Sender);
  void ActionCloseExecute(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void tvErrorLogSelectionChanged(TGridView* View);
  void tvErrorLogSummaryText(TGridView* View, TGridSummaryItem* Item, const Variant& Value, std::string& Text);
};

}  // namespace ks
