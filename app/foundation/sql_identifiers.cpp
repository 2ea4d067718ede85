/*
 * Tests names one byte at a time and adds double quotes; QuotedIdentifier relies on its caller
 * having tested first.
 */
#include "app/foundation/sql_identifiers.h"

#include <cctype>

namespace ks {

bool IsPlainIdentifier(const std::string& aName) {
  if (aName.empty()) return false;
  for (char c : aName) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

std::string QuotedIdentifier(const std::string& aName) { return "\"" + aName + "\""; }

}  // namespace ks
