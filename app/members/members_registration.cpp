/*
 * Calls the registration functions of the window groups in turn, the role dialog's among them.
 */
#include "app/members/members_registration.h"
#include "app/members/role_dialog.h"

namespace ks {

void RegisterMemberWindows() {
  RegisterMemberWindow();
  RegisterRegistrationWindows();
  RegisterRecordDialogs();
  RegisterRoleDialog();
  RegisterPeopleLists();
  RegisterPhotoList();
}

}  // namespace ks
