#include "app/finances/adopt_a_club_dialog.h"

#include "app/foundation/form_ancestors.h"
#include "platform/data/dataset.h"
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

void TFormAdoptAClubDlg::FormCloseQuery(TPersistent*, bool& CanClose) {
  TDataSet* club = FSource != nullptr ? FSource->DataSet() : nullptr;
  if (club == nullptr || !club->Active()) return;
  if (ModalResult() != mrOk) {
    if (IsEditMode(club->State())) club->Cancel();
    return;
  }
  PostComponentEditValuesOf(*this);
  if (!IsEditMode(club->State())) return;
  if (Trim(club->FieldByName("Club_Name")->AsString()).empty()) {
    ShowErrorMessage("A Club Name is required");
    CanClose = false;
    SetModalResult(mrNone);
    edClubName->SetFocus();
    return;
  }
  club->Post();
}

}  // namespace ks
