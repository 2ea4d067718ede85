// Where the tests' pictures for people go.
#pragma once

#include <cstdlib>
#include <string>

namespace kstest {

// $KS_SCREENSHOTS when set, else `Fallback` (a test's own folder).
inline std::string ScreenshotPath(const std::string& Fallback, const std::string& Name) {
  const char* dir = std::getenv("KS_SCREENSHOTS");
  return std::string(dir != nullptr && *dir != 0 ? dir : Fallback.c_str()) + "/" + Name;
}

}  // namespace kstest
