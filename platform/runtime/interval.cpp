/*
 * Implements the interval's fixed schedule on its own steady timer, and a one-off sleep on a timer
 * local to each call.
 */
#include "platform/runtime/interval.hpp"

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace morvane::rt {

Interval::Interval(const boost::asio::any_io_executor& ex, clock::duration period)
    : timer_(ex), period_(period), next_(clock::now()) {}

awaitable<Interval::clock::time_point> Interval::tick() {
  const auto due = next_;
  next_ += period_;
  // With a 100 ms period and the tick due at 0 taken, a caller back at 250 ms gets ticks due at
  // 100 and 200 at once, then waits for 300.
  if (due > clock::now()) {
    timer_.expires_at(due);
    co_await timer_.async_wait(boost::asio::use_awaitable);
  }
  co_return due;
}

awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, d);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace morvane::rt
