/*
 * Registers the member window's class, then its dialogs, in one call.
 */
#include "app/members/members_registration.h"

#include "app/members/member_window.h"
#include "app/members/member_window_dialogs.h"

namespace ks {

void RegisterMemberWindow() {
  RegisterMemberWindowClass();
  RegisterMemberDialogs();
}

}  // namespace ks
