/*
 * Hands the radio group's index to the main window before the form closes, since the form frees
 * itself on closing and cannot be asked later.
 */
#include "app/foundation/data_not_found_dialog.h"

#include "app/foundation/main_window_services.h"

namespace ks {

void TDialogDataNotFound::SetPath(const std::string& Folder) { lblPath->SetCaption(Folder); }

void TDialogDataNotFound::btnOKClick(TPersistent*) {
  if (IMainWindowServices* main = MainWindowServices()) main->SetDataDialogModalResult(rgChoice->ItemIndex());
  SetModalResult(mrOk);
}

void TDialogDataNotFound::FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }

}  // namespace ks
