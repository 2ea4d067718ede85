#include "app/members/add_lookup_value_dialog.h"
#include "app/members/members_registration.h"

namespace ks {

void RegisterRegistrationWindows() { RegisterAddLookupValueDialog(); }

}  // namespace ks
