// The Qt backend's tests run real widgets on the offscreen platform, so CI
// needs no display.  One QApplication serves the whole executable.
#pragma once

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kstest {

// Never destroyed: Qt's own globals are gone by the time statics are.
inline QApplication& QtApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "ks_qt_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs a command and returns what it wrote to its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace kstest
