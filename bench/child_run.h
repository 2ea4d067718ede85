// Runs one side of a benchmark in a child process of its own, so that each
// engine starts from a cold process and its peak memory is its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

namespace ksbench {

// Runs Body in a child and brings back what it filled in.  TResult is a
// plain struct with `Failed` and `PeakKb` members; a failure of the child
// (an exception, a lost pipe) comes back as Failed.
template <class TResult>
TResult RunInChild(const std::function<void(TResult&)>& Body) {
  int pipes[2];
  if (pipe(pipes) != 0) std::exit(2);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipes[0]);
    TResult r;
    try {
      Body(r);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
      r.Failed = 1;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    r.PeakKb = usage.ru_maxrss;
    if (write(pipes[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(3);
    _exit(0);
  }
  close(pipes[1]);
  TResult r;
  if (read(pipes[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r.Failed = 1;
  close(pipes[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}

}  // namespace ksbench
