#pragma once
// A periodic tick on a steady schedule: the first tick is due at once, tick k
// is due at start + k * period. A tick that is already due when asked for
// completes at once, so ticks missed while the owner was busy arrive one
// after another until the schedule has caught up (no tick is skipped and the
// schedule never shifts). The timer is owned by the interval.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "platform/runtime/runtime.hpp"

namespace morvane::rt {

class Interval {
 public:
  using clock = std::chrono::steady_clock;

  // The schedule starts now.
  Interval(const boost::asio::any_io_executor& ex, clock::duration period);

  // Waits until the next tick is due and returns the time it was due at.
  awaitable<clock::time_point> tick();

  clock::duration period() const { return period_; }

 private:
  boost::asio::steady_timer timer_;
  clock::duration period_;
  clock::time_point next_;
};

// Suspends the calling task for `d`, counted from the call.
awaitable<void> sleep_for(std::chrono::steady_clock::duration d);

}  // namespace morvane::rt
