// A helper program of the benchmarks run as a child process: lines go to
// its standard input and come back from its standard output.  The
// destructor closes both and waits for it to end.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace kbench {

class TPipedChild {
 public:
  explicit TPipedChild(const char* aProgram) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(aProgram), nullptr};
    if (posix_spawn(&pid_, aProgram, &actions, nullptr, argv, environ) != 0) std::exit(2);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = fdopen(out[0], "r");
  }
  ~TPipedChild() {
    close(to_);
    fclose(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  TPipedChild(const TPipedChild&) = delete;
  TPipedChild& operator=(const TPipedChild&) = delete;

  void Send(const std::string& aText) {
    if (write(to_, aText.data(), aText.size()) != static_cast<ssize_t>(aText.size())) std::exit(2);
  }
  // The next line of its output without its line end; empty at its end.
  std::string Line() {
    char buffer[512] = {};
    if (fgets(buffer, sizeof buffer, from_) == nullptr) return std::string();
    std::string s = buffer;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

}  // namespace kbench
