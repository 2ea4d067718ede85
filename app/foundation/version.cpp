/*
 * Splits version texts into whole numbers and compares them from left to right. Both texts are
 * parsed in full before the first comparison, so a malformed end raises even when the first parts
 * already differ.
 */
#include "app/foundation/version.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/runtime/sysutils.h"

namespace ks {

const std::string& ProgramVersion() {
  static const std::string version = KEYSTEAD_VERSION;
  return version;
}

namespace {

// The parts of a version text; a part above what 64 bits hold is refused
// like any other text that is not a version.
std::vector<uint64_t> VersionParts(const std::string& Text) {
  std::vector<uint64_t> parts;
  const auto refuse = [&]() { return EConvertError("'" + Text + "' is not a valid version number"); };
  if (Text.empty()) throw refuse();
  size_t start = 0;
  for (;;) {
    const size_t dot = Text.find('.', start);
    const std::string part = Text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Eighteen digits, leading zeros included, stay below 10^18, so the sum below cannot overflow.
    // A point at the end, as in "5.8.", leaves an empty part and is refused here.
    if (part.empty() || part.size() > 18) throw refuse();
    uint64_t value = 0;
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) throw refuse();
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    parts.push_back(value);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

int CompareVersions(const std::string& A, const std::string& B) {
  const std::vector<uint64_t> a = VersionParts(A), b = VersionParts(B);
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    // Numbers decide, not characters: "1.10" against "1.9" compares 10 with 9 and gives 1.
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace ks
