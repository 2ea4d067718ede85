// Runs some of the running test executable's own tests again on a real X
// display: a virtual one made by xvfb-run (the xvfb package), with the Qt
// backend on the xcb platform.  Tests that use it skip where xvfb-run is
// missing.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace kstest {

inline bool HaveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// True inside such a run (a test that starts one does not start another).
inline bool UnderXvfb() {
  const char* v = std::getenv("KS_UNDER_XVFB");
  return v != nullptr && *v != 0;
}

// A window manager that can run on the virtual display (openbox, else
// evilwm); "" when none is installed.
inline std::string WindowManager() {
  for (const char* wm : {"openbox", "evilwm"})
    if (std::system(("command -v " + std::string(wm) + " >/dev/null 2>&1").c_str()) == 0) return wm;
  return std::string();
}

// The tests that `filter` names, on a 1280x1024 virtual screen at Qt's
// scale `scale`, with their pictures in `pictures`; gives the exit status
// and leaves the output in `output`.  With `windowManager` (a name from
// WindowManager()), that window manager runs on the display first, as on
// a user's desktop.
inline int RunUnderXvfb(const std::string& filter, const std::string& pictures, const std::string& scale,
                        std::string& output, const std::string& windowManager = std::string()) {
  // The child runs the whole filter: a sharded run's shard variables would
  // leave it the one test of this shard.
  // xvfb-run -a takes the first free display number, and two runs started
  // at once can take the same one and share a server, where one's window
  // takes the other's focus: the runs of the machine take turns.
  std::string command = "flock /tmp/keystead-xvfb.lock xvfb-run -a -s '-screen 0 1280x1024x24' ";
  if (!windowManager.empty())
    command += "sh -c '" + windowManager + " >/dev/null 2>&1 & exec \"$@\"' with-window-manager ";
  command += "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE QT_QPA_PLATFORM=xcb "
             "KS_UNDER_XVFB=1 QT_SCALE_FACTOR=" + scale + " KS_SCREENSHOTS='" + pictures + "' /proc/" +
             std::to_string(::getpid()) + "/exe --gtest_filter='" + filter + "'";
  if (!FixturesDir().empty()) command += " --ks-fixtures='" + FixturesDir() + "'";
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kstest
