#include "app/members/members_registration.h"

namespace ks {

void RegisterRecordDialogs() {}

}  // namespace ks
