// Runs one side of a benchmark in a child process of its own, so that each
// engine starts from a cold process and its peak memory is its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

namespace ksbench {

// Seconds that Work takes.
inline double Time(const std::function<void()>& Work) {
  auto start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One workload W: its time and the row count Work returns into R's Seconds
// and Checks, or -1 as its time when the engine refused it (Name says which
// on stderr; the other workloads still run).
template <class TResult>
void Measure(TResult& R, int W, const char* Name, const std::function<int64_t()>& Work) {
  try {
    int64_t rows = 0;
    R.Seconds[W] = Time([&] { rows = Work(); });
    R.Checks[W] = rows;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", Name, e.what());
    R.Seconds[W] = -1;
  }
}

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
