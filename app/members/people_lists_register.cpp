#include "app/members/members_registration.h"

namespace ks {

void RegisterPeopleLists() {}

}  // namespace ks
