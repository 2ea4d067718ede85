// Table and column names that the program takes from its own tables (the
// registry SystemTable) and puts into statements: only plain names go in,
// and always as quoted identifiers.
#pragma once

#include <string>

namespace ks {

// Letters, digits and "_" only, and not empty.
bool IsPlainIdentifier(const std::string& aName);
// The name as a quoted identifier: "Person".
std::string QuotedIdentifier(const std::string& aName);

}  // namespace ks
