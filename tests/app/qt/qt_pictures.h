// What the program's Qt tests share: the process's one Qt host and the
// folder pictures for people are saved to.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/qt/qtapp.h"

namespace kstest::qtpictures {

// The process's Qt host, never destroyed: Qt's own globals are gone by the
// time statics are.
inline void StartQt() {
  static ks::qt::TQtHost* host = [] {
    static int argc = 1;
    static char name[] = "ks_app_qt_test";
    static char* argv[] = {name, nullptr};
    return new ks::qt::TQtHost(argc, argv);
  }();
  (void)host;
}

// Where pictures for people go: $KS_SCREENSHOTS when set, else `Fallback`.
inline std::string ScreenshotPath(const std::string& Fallback, const std::string& Name) {
  const char* dir = std::getenv("KS_SCREENSHOTS");
  return std::string(dir != nullptr && *dir != 0 ? dir : Fallback.c_str()) + "/" + Name;
}

}  // namespace kstest::qtpictures
