#include "app/finances/adopt_a_club_dialog.h"

#include "app/foundation/form_ancestors.h"
#include "platform/data/dataset.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dialogs.h"

namespace ks {

void TFormAdoptAClubDlg::SetDataSource(TDataSource* aSource) {
  FSource = aSource;
  edClubName->SetDataSource(aSource);
  edLocation->SetDataSource(aSource);
  deDateAdopted->SetDataSource(aSource);
  cbStatus->SetDataSource(aSource);
  mmNotes->SetDataSource(aSource);
}

void TFormAdoptAClubDlg::btnOKClick(TPersistent*) {
  TDataSet* club = FSource != nullptr ? FSource->DataSet() : nullptr;
  if (club == nullptr || !club->Active()) return;
  PostComponentEditValuesOf(*this);
  if (IsEditMode(club->State())) {
    if (Trim(club->FieldByName("Club_Name")->AsString()).empty()) {
      ShowErrorMessage("A Club Name is required");
      SetModalResult(mrNone);
      edClubName->SetFocus();
      return;
    }
    club->Post();
  }
  SetModalResult(mrOk);
}

void TFormAdoptAClubDlg::FormCloseQuery(TPersistent*, bool&) {
  // Cancel, or the window closed: the pending insert or edit goes.
  TDataSet* club = FSource != nullptr ? FSource->DataSet() : nullptr;
  if (ModalResult() == mrOk || club == nullptr || !club->Active()) return;
  if (IsEditMode(club->State())) club->Cancel();
}

}  // namespace ks
