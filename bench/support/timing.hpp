#pragma once
// Time per call of a small operation: the median of a few rounds, each
// running the operation until a minimum time has passed.
#include <algorithm>
#include <chrono>
#include <vector>

namespace morvane::bench {

// Seconds per call of `op` (which returns false on an error, ending the
// measurement with a negative result). Smoke mode: one short round.
template <class Op>
double seconds_per_call(Op&& op, bool smoke,
                        std::chrono::milliseconds round = std::chrono::milliseconds(200),
                        int rounds = 5) {
  using Clock = std::chrono::steady_clock;
  if (smoke) {
    round = std::chrono::milliseconds(5);
    rounds = 1;
  }
  std::vector<double> per_call;
  for (int r = 0; r < rounds; ++r) {
    long calls = 0;
    const auto t0 = Clock::now();
    auto elapsed = Clock::duration::zero();
    do {
      if (!op()) return -1;
      ++calls;
      elapsed = Clock::now() - t0;
    } while (elapsed < round);
    per_call.push_back(std::chrono::duration<double>(elapsed).count() / double(calls));
  }
  std::nth_element(per_call.begin(), per_call.begin() + per_call.size() / 2, per_call.end());
  return per_call[per_call.size() / 2];
}

}  // namespace morvane::bench
