// The member window's Leadership tab (the two header boxes, the assigned
// clubbers with their print preview) and "Open the Roles dialog" with what
// the window reads again after it.
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/session_state.h"
#include "app/members/member_window.h"
#include "app/members/people_list_seams.h"
#include "platform/grid/gridprint.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

inline constexpr const char* RolesDialogNotAvailableText = "The roles dialog is not available in this version.";

void TFormMember::SetupLeadershipTab() {
  qryClubbers->AfterOpen = [this](TDataSet* d) { ActionOpenClubber->SetEnabled(!d->IsEmpty()); };
  qryClubbers->AfterClose = [this](TDataSet*) { ActionOpenClubber->SetEnabled(false); };
  cxGridClubbersTV1->OnKeyDown = [this](TPersistent*, TKey& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    Key = 0;
    ActionOpenClubberExecute(nullptr);
  };
  cxGridRolesTV1->OnKeyDown = [this](TPersistent*, TKey& Key, TShiftState) {
    if (Key != VK_RETURN || !tblRole->Active() || tblRole->IsEmpty()) return;
    Key = 0;
    ActionOpenRolesExecute(nullptr);
  };
}

void TFormMember::RefreshRoleData() {
  if (tblRole->Active()) tblRole->Refresh();
}

// The two boxes are stored at once, not with the next save.
void TFormMember::LeadershipHeaderClick(TPersistent*) {
  if (FSettingUpRecord || FIsLocked || !tblPerson->Active()) return;
  // The box writes its field after this event: the post follows it.
  Application->Post([this] {
    if (tblPerson->Active() && IsEditMode(tblPerson->State())) tblPerson->Post();
  });
}

void TFormMember::ActionOpenClubberExecute(TPersistent*) {
  if (!qryClubbers->Active() || qryClubbers->IsEmpty()) return;
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormMember", qryClubbers->FieldByName("Person_ID")->AsInteger());
}

void TFormMember::SetupClubbersPrintLink(TGridPrintLink& aLink) {
  aLink.SetView(cxGridClubbersTV1);
  aLink.ReportTitle = "Assigned Clubbers for " + FMailingName;
  aLink.Caption = Caption() + " - Grid View";
  aLink.Page = TGridPrintLink::LandscapeLetter();
}

void TFormMember::ActionClubbersPrintPreviewExecute(TPersistent*) {
  TGridPrintLink link(nullptr);
  SetupClubbersPrintLink(link);
  link.Preview();
}

void TFormMember::ActionOpenRolesExecute(TPersistent*) {
  if (!SaveAll()) return;
  if (StandInWhenMissing(RoleDialogClass, RolesDialogNotAvailableText)) return;
  TForm* dialog = TFormManager::CreateDialog(RoleDialogClass, Application);
  auto* roles = dynamic_cast<IRecordDialog*>(dialog);
  if (roles == nullptr) {
    dialog->Release();
    return;
  }
  const bool onRole = tblRole->Active() && !tblRole->IsEmpty();
  try {
    roles->SetupRecord(onRole ? tblRole->FieldByName("Role_ID")->AsInteger() : 0, FFormPerson_ID);
  } catch (...) {
    dialog->Release();
    throw;
  }
  if (!roles->RecordLoaded()) {
    dialog->Release();
    return;
  }
  ShowModalAndFree(dialog);
  // The dialog may have moved the member to another club, made or removed
  // his session rows and changed his LIT role.
  LoadPrimaryClubName();
  RequeryLogo();
  ksdb::TKSDBTable& shared = *DM1()->tblRole;
  if (!shared.Active())
    shared.Open();
  else
    shared.Refresh();
  RefreshRoleData();
  SetAttendanceClubColumn();
  RefreshMemberData();
  RefreshAttendanceData();
  if (!FIsLocked) {
    const bool settingUp = FSettingUpRecord;
    FSettingUpRecord = true;
    LoadClubBoxes();
    FSettingUpRecord = settingUp;
  }
}

}  // namespace ks
