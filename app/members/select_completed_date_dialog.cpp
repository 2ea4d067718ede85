/*
 * Shows a modal date box that starts on the caller's date, or today's if that is zero or less. The
 * chosen date is in the main window only after a true result.
 */
#include "app/members/select_completed_date_dialog.h"

#include "app/foundation/form_manager.h"
#include "app/main/main_routines.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

void TFormSelectCompletedDateDlg::FormShow(TPersistent*) {
  cxDateEditCompletedDate->SetDate(FCompletedDate > 0 ? FCompletedDate : Date());
}

void TFormSelectCompletedDateDlg::btnOkClick(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->TempHandbookCompletedDate = cxDateEditCompletedDate->Date();
  SetModalResult(mrOk);
}

bool RunSelectCompletedDateDialog(TDateTime aCompletedDate) {
  auto* dialog = MakeForm<TFormSelectCompletedDateDlg>(Application);
  // Must be set before the form is shown, because FormShow reads it.
  dialog->FCompletedDate = aCompletedDate;
  return ShowModalAndFree(dialog) == mrOk;
}

}  // namespace ks
