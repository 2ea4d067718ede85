// Helper processes for tests that need more than one process.
//
// A test executable is its own helper: ChildProcess starts the running
// executable again (posix_spawn, never fork without exec) with the argument
// --ks-child=<name>, and test_main.cpp then runs the routine registered under
// that name instead of the tests.  Parent and child talk through lines on the
// child's stdin and stdout.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kstest {

using ChildMain = int (*)(const std::vector<std::string>& args);

// Registers a child routine at static-initialisation time; use KS_CHILD.
struct ChildRegistrar {
  ChildRegistrar(const char* name, ChildMain fn);
};

// Runs the child routine named on the command line; returns -1 when the
// command line names none.
int RunChildIfRequested(int argc, char** argv);

// Inside a child: one line from the parent (without its newline), empty at
// end of input; and one line to the parent, flushed at once.
std::string ChildReadLine();
void ChildWriteLine(const std::string& line);

class ChildProcess {
 public:
  ChildProcess(const std::string& name, const std::vector<std::string>& args = {});
  ~ChildProcess();  // ends the child when it still runs: SIGTERM, then SIGKILL after 5 s
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Send(const std::string& line);
  // Next line the child wrote; throws std::runtime_error on time-out or end.
  std::string ReadLine(int timeout_ms = 20000);
  // Sends `line` and expects `expected` back.
  void Expect(const std::string& line, const std::string& expected, int timeout_ms = 20000);
  int Wait();  // exit status (128 + signal when killed)
  // Whether the child has ended (reaped then; Wait gives its status).
  bool Ended();
  void Kill(int signal_number);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace kstest

#define KS_CHILD_CAT2(a, b) a##b
#define KS_CHILD_CAT(a, b) KS_CHILD_CAT2(a, b)
// KS_CHILD(name) { ... return exit_code; }  with `args` in scope.
#define KS_CHILD(name)                                                        \
  static int KS_CHILD_CAT(ks_child_, name)(const std::vector<std::string>&);  \
  static ::kstest::ChildRegistrar KS_CHILD_CAT(ks_child_reg_, name)(#name,    \
      KS_CHILD_CAT(ks_child_, name));                                         \
  static int KS_CHILD_CAT(ks_child_, name)([[maybe_unused]] const std::vector<std::string>& args)
