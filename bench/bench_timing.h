#pragma once

// Timing shared by the benchmark programs.

#include <algorithm>
#include <chrono>

namespace korvane::bench {

using Clock = std::chrono::steady_clock;

// The fastest of `runs` calls of `fn`, in milliseconds.
template <typename Fn>
double best_ms(int runs, Fn&& fn) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace korvane::bench
