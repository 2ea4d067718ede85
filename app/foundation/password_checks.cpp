#include "app/foundation/password_checks.h"

#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {
// Guessed first by anyone who knows what the program is for.
const char* const kOrganisationName = "Ravir";
}  // namespace

bool CheckNewPassword(const std::string& Typed) {
  if (Typed.size() < MinPasswordLength) {
    ShowErrorMessage(TooShortPasswordMessage);
    return false;
  }
  if (UpperCase(Typed) == UpperCase(kOrganisationName)) {
    return AskYesNo("Are you SURE you want to use such a weak password that is so easily guessed?");
  }
  return true;
}

}  // namespace ks
