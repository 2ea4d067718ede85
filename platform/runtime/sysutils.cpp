#include "platform/runtime/sysutils.h"

namespace ks {

void Abort() { throw EAbort(); }

std::string DatabaseErrorText(const std::string& message, const std::string& ownerName,
                              const std::string& componentName) {
  if (componentName.empty()) return message;
  if (ownerName.empty()) return componentName + ": " + message;
  return ownerName + "." + componentName + ": " + message;
}

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

void DatabaseError(const std::string& message, const std::string& componentName) {
  throw EDatabaseError(DatabaseErrorText(message, std::string(), componentName));
}

void DatabaseError(const std::string& message, const std::string& ownerName,
                   const std::string& componentName) {
  throw EDatabaseError(DatabaseErrorText(message, ownerName, componentName));
}

}  // namespace ks
