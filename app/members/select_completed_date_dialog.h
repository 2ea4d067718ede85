// The date a handbook marked "Done" by hand was completed on.  The answer
// goes to the main window's TempHandbookCompletedDate, which the member
// window's handbooks tab reads.
#pragma once

#include "layouts/TFormSelectCompletedDateDlg.layout.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TFormSelectCompletedDateDlg : public TFormSelectCompletedDateDlgLayout<TFormSelectCompletedDateDlg> {
  friend TFormSelectCompletedDateDlgLayout;

 public:
  using TFormSelectCompletedDateDlgLayout::TFormSelectCompletedDateDlgLayout;
  // The date offered; 0 offers today.
  TDateTime FCompletedDate = 0;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }
  void btnOkClick(TPersistent* Sender);
};

// True when the user chose "Ok"; the date is then the main window's
// TempHandbookCompletedDate.
bool RunSelectCompletedDateDialog(TDateTime aCompletedDate);

}  // namespace ks
