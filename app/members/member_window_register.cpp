#include "app/members/members_registration.h"

namespace ks {

void RegisterMemberWindow() {}

}  // namespace ks
