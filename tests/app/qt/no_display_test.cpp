// The program started where no window can be seen: it says so at once, in
// one line, and ends with a failure code, instead of waiting unseen at the
// login until its idle time-out ends it "successfully".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct RunResult {
  std::string output;
  int code = -1;
  double seconds = 0;
};

// Runs `command` (under sh) with a 60-second guard; its standard output and
// error together, its exit code and how long it took.
RunResult RunCommand(const std::string& command) {
  RunResult r;
  const auto start = std::chrono::steady_clock::now();
  FILE* pipe = popen(("timeout 60 " + command + " 2>&1; echo \"exit=$?\"").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  pclose(pipe);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t at = r.output.rfind("exit=");
  if (at != std::string::npos) {
    r.code = std::stoi(r.output.substr(at + 5));
    r.output.erase(at);
  }
  return r;
}

int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(NoDisplay, TheProgramAndItsScriptSayAtOnceThatNoDisplayCanBeOpened) {
  const std::string clean = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  struct Case {
    const char* what;
    std::string command;
    const char* says;
  };
  const Case cases[] = {
      {"no display set", clean + KS_PROGRAM_EXE, "no display is set"},
      // A display that is named but has no server behind it.
      {"a display without a server", clean + "DISPLAY=:93 " + KS_PROGRAM_EXE, "\":93\" cannot be opened"},
      {"the run script", clean + "sh " + KS_SOURCE_DIR + "/scripts/run.sh", "no display is set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = RunCommand(c.command);
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_EQ(Lines(r.output), 1) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("xvfb-run"), std::string::npos) << r.output;
    // Well under the two seconds a user may wait; the guard above is only
    // for a program that hangs.
    EXPECT_LT(r.seconds, 10.0) << r.output;
    std::printf("%s: %.2f s\n", c.what, r.seconds);
  }
}

}  // namespace
