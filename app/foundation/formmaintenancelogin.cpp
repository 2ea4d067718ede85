/*
 * Handles the maintenance notice, which starts short and unfolds a login part for administrators.
 * A successful login there only enables the release button; the release itself is a second,
 * separate click that logs off all users and then asks the main window to end the program.
 */
#include "app/foundation/formmaintenancelogin.h"

#include "app/foundation/component_classes.h"
#include "app/foundation/login_accounts.h"
#include "app/foundation/main_window_services.h"
#include "platform/ui/dialogs.h"

namespace ks {

TFormMaintenanceModeLoginMsgDlg::TFormMaintenanceModeLoginMsgDlg(TComponent* Owner)
    : TFormMaintenanceModeLoginMsgDlgLayout(Owner) {
  RegisterProgramComponentClasses();
}

void TFormMaintenanceModeLoginMsgDlg::Created() { SetHeight(ShortHeight); }

void TFormMaintenanceModeLoginMsgDlg::lblAdminOptionsClick(TPersistent*) {
  // The height doubles as the state: at 290 or more the part is open and gets folded, with its
  // controls disabled so that they cannot be reached while out of view.
  if (Height() >= TallHeight) {
    editUserName->SetEnabled(false);
    editPassword->SetEnabled(false);
    btnLogIn->SetEnabled(false);
    SetHeight(ShortHeight);
    return;
  }
  SetHeight(TallHeight);
  editUserName->SetEnabled(true);
  editPassword->SetEnabled(true);
  editUserName->SetFocus();
}

void TFormMaintenanceModeLoginMsgDlg::editUserNameEnter(TPersistent*) {
  // Enter now logs in instead of pressing OK, which would end the program.
  btnOK->Default = false;
  btnLogIn->Default = true;
}

void TFormMaintenanceModeLoginMsgDlg::editPasswordKeyUp(TPersistent*, TKey&, TShiftState) {
  btnLogIn->SetEnabled(!editUserName->Text().empty() && !editPassword->Text().empty());
}

void TFormMaintenanceModeLoginMsgDlg::btnLogInClick(TPersistent*) {
  const TLoginAccount account = FindLoginAccount(*Query1, editUserName->Text(), editPassword->Text());
  // Only the login just made may release: an earlier administrator's stays
  // no longer once another login was tried.
  btnRelease->SetEnabled(false);
  if (account.Count != 1) {
    ShowErrorMessage("Invalid Admin User Name or Password.");
    editUserName->SetFocus();
    return;
  }
  if (account.ActiveInd == "No") {
    ShowWarningMessage("Your login privileges have expired. Please contact your System Administrator");
    editUserName->SetFocus();
    return;
  }
  // Only level 2 may release; any other level falls through to the refusal.
  if (account.AdminAccess == 2) {
    btnRelease->SetEnabled(true);
    btnRelease->SetFocus();
    return;
  }
  ShowErrorMessage("You do not have Admin privileges.");
}

void TFormMaintenanceModeLoginMsgDlg::btnReleaseClick(TPersistent*) {
  IMainWindowServices* main = MainWindowServices();
  // If there is no main window or the log-off reports failure, the notice stays open and the
  // program is not ended.
  if (main == nullptr || !main->LogOffAllUsers(true)) return;
  ShowInformationMessage(
      "Maintenance Mode has been released and all user accounts have been reset. You can now restart the database "
      "and log in.");
  main->SetApplicationIsTerminating(true);
}

void TFormMaintenanceModeLoginMsgDlg::btnOKClick(TPersistent*) {
  if (IMainWindowServices* main = MainWindowServices()) main->SetApplicationIsTerminating(true);
}

}  // namespace ks
