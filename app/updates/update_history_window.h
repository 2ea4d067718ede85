// TFormUpdateHistoryDlg: the rows of Update_History, highest update first,
// the current row's description below, with a preview of the grid.  The
// administration window makes any number of them, owned by the
// application object, and shows them without waiting.
//
// Each window works on a table component of its own, so that one window's
// cursor and pending edit never move or post another's; two edits of one
// row are kept apart by the engine's record lock, whose advice the table's
// error handlers give.  Rows are edited only in Edit Mode, which only an
// administrator of the Primary may turn on: the grid's cells and the
// description box are read-only otherwise.  The grid never adds or
// deletes rows.
#pragma once

#include <memory>

#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/grid/gridprint.h"
#include "platform/ui/ui.h"
// After the kinds it names (the grid's).
#include "layouts/TFormUpdateHistoryDlg.layout.h"

namespace ks {

class TFormUpdateHistoryDlg : public TFormUpdateHistoryDlgLayout<TFormUpdateHistoryDlg> {
  friend TFormUpdateHistoryDlgLayout;

 public:
  using TFormUpdateHistoryDlgLayout::TFormUpdateHistoryDlgLayout;

  bool EditMode() const { return btnEditMode->Down(); }
  // The link the preview builds its pages from.
  TGridPrintLink& PrintLink() { return *FPrintLink; }

 protected:
  void Created() override;

 private:
  void ActionCloseExecute(TPersistent* Sender);
  void ActionRefreshExecute(TPersistent* Sender);
  void ActionPrintPreviewExecute(TPersistent* Sender);
  void btnEditModeClick(TPersistent* Sender);
  void miEditModeClick(TPersistent* Sender);
  // The grid takes the focus; the table is opened and its cursor put on
  // the last row.
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  // Posts a pending edit, moves to the last row and makes the cells and
  // the description editable or read-only as the toggle says.
  void ApplyEditMode();

  std::unique_ptr<TGridPrintLink> FPrintLink;
};

}  // namespace ks
