// The clock and the median of the program's benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace kbench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace kbench
