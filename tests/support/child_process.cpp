/*
 * Starts the running executable again as a child process and exchanges lines with it over two
 * pipes. Registrars fill a map from names to routines during static initialisation, and in the new
 * process RunChildIfRequested looks up the requested name there. In the parent, ChildProcess owns
 * the pid and one end of each pipe. Wait, Ended and the destructor share reaped_, because a
 * child's exit status can be collected only once.
 */
#include "tests/support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>

extern char** environ;

namespace kstest {
namespace {

// A function-local static is built on first use, so registrars in other source files can add to it
// whatever order static initialisation takes.
std::map<std::string, ChildMain>& Registry() {
  static std::map<std::string, ChildMain> registry;
  return registry;
}

std::string SelfPath() {
  char buf[4096];
  // readlink writes no terminating null, so the string below takes its length from n.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) throw std::runtime_error("cannot find own executable");
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

ChildRegistrar::ChildRegistrar(const char* name, ChildMain fn) { Registry()[name] = fn; }

// Only the first argument with the prefix counts, and what follows it goes to the routine: for
// "--ks-child=echo a b" the name is "echo" and args holds "a" and "b". An unknown name gives 2 and
// an escaping std::exception gives 3.
int RunChildIfRequested(int argc, char** argv) {
  const std::string prefix = "--ks-child=";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind(prefix, 0) != 0) continue;
    std::string name = a.substr(prefix.size());
    auto it = Registry().find(name);
    if (it == Registry().end()) {
      std::cerr << "unknown child routine " << name << "\n";
      return 2;
    }
    std::vector<std::string> args(argv + i + 1, argv + argc);
    try {
      return it->second(args);
    } catch (const std::exception& e) {
      std::cerr << "child " << name << " failed: " << e.what() << "\n";
      return 3;
    }
  }
  return -1;
}

// An empty line and end of input look the same to the caller, so an empty line cannot serve as a
// distinct message.
std::string ChildReadLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::string();
  return line;
}

void ChildWriteLine(const std::string& line) {
  std::cout << line << std::endl;
}

ChildProcess::ChildProcess(const std::string& name, const std::vector<std::string>& args) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // The child drops the parent's ends. If it kept the write end of its own stdin, it would never
  // see end of input.
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::string self = SelfPath();
  // Owns the argument texts. It must be complete before the pointers below are taken, and must
  // outlive the spawn call.
  std::vector<std::string> argv_s = {self, "--ks-child=" + name};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends. With out_pipe[1] still open here, ReadLine could not see
  // the child's output end and would wait for its time-out.
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    throw std::runtime_error(std::string("posix_spawn failed: ") + strerror(rc));
  }
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
  // Holds for the whole process: writing to a child that has gone then fails with an error, which
  // Send throws, instead of ending the tests by a signal.
  signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  if (to_child_ >= 0) close(to_child_);
  if (!reaped_ && pid_ > 0) {
    // SIGTERM first, so a child that cleans up after itself (the test
    // server's private folder) may; SIGKILL for one that does not end soon.
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Ended() && std::chrono::steady_clock::now() < deadline) usleep(1000);
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Closed last, so a child still writing while it shuts down keeps a reader.
  if (from_child_ >= 0) close(from_child_);
}

void ChildProcess::Send(const std::string& line) {
  std::string data = line + "\n";
  const char* p = data.data();
  size_t left = data.size();
  // A pipe may take only part of the data: if 3 of the 4 bytes of "abc\n" are written, p moves on
  // by 3 and the last byte goes in the next round.
  while (left > 0) {
    ssize_t n = write(to_child_, p, left);
    if (n <= 0) throw std::runtime_error("child's input is closed");
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// One read may bring several lines or part of one, so the rest stays in pending_. From "ok\nre"
// this returns "ok" and keeps "re"; when "ady\n" arrives, the next call returns "ready". Buffered
// lines are returned before the deadline is checked, and the deadline covers the whole call, not
// each poll.
std::string ChildProcess::ReadLine(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) throw std::runtime_error("time-out waiting for the child");
    pollfd pfd{from_child_, POLLIN, 0};
    int r = poll(&pfd, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char buf[4096];
    ssize_t n = read(from_child_, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("the child ended without answering");
    pending_.append(buf, static_cast<size_t>(n));
  }
}

void ChildProcess::Expect(const std::string& line, const std::string& expected, int timeout_ms) {
  Send(line);
  std::string got = ReadLine(timeout_ms);
  if (got != expected)
    throw std::runtime_error("child answered '" + got + "' to '" + line + "', expected '" + expected + "'");
}

int ChildProcess::Wait() {
  if (!reaped_) {
    // Closing the child's stdin first lets a routine that reads until end of input finish;
    // otherwise the wait below, which has no time limit, could block for good. The -1 keeps the
    // destructor from closing it again.
    if (to_child_ >= 0) {
      close(to_child_);
      to_child_ = -1;
    }
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // An exit code is kept as it is; a child ended by SIGKILL (9) gives 128 + 9 = 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  return status_;
}

bool ChildProcess::Ended() {
  if (reaped_) return true;
  int st = 0;
  pid_t r = 0;
  while ((r = waitpid(pid_, &st, WNOHANG)) < 0 && errno == EINTR) {
  }
  // With WNOHANG, waitpid returns 0 while the child still runs.
  if (r != pid_) return false;
  reaped_ = true;
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return true;
}

void ChildProcess::Kill(int signal_number) {
  // Once the child is reaped, the system may give its pid to another process, so no signal is sent
  // then.
  if (!reaped_) kill(pid_, signal_number);
}

}  // namespace kstest
