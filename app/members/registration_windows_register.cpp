#include "app/members/members_registration.h"

namespace ks {

void RegisterRegistrationWindows() {}

}  // namespace ks
