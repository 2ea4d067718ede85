/*
 * Gathers six registration calls, covering the members area's dialogs and its registration form,
 * into one function, so that a caller makes them all known with a single call.
 */
#include "app/members/add_a_visitor_dialog.h"
#include "app/members/add_lookup_value_dialog.h"
#include "app/members/driving_directions_dialog.h"
#include "app/members/member_small_dialogs.h"
#include "app/members/members_registration.h"
#include "app/members/phone_edit_dialog.h"
#include "app/members/registration_window.h"

namespace ks {

void RegisterRegistrationWindows() {
  RegisterAddLookupValueDialog();
  RegisterMemberSmallDialogs();
  RegisterDrivingDirectionsDialog();
  RegisterPhoneEditDialog();
  RegisterAddAVisitorDialog();
  RegisterRegistrationWindow();
}

}  // namespace ks
