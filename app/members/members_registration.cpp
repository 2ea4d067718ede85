#include "app/members/members_registration.h"

namespace ks {

void RegisterMemberWindows() {
  RegisterMemberWindow();
  RegisterRegistrationWindows();
  RegisterRecordDialogs();
  RegisterPeopleLists();
  RegisterPhotoList();
}

}  // namespace ks
