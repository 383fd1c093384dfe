/*
 * Tests Interval and sleep_for on a two-thread pool. tick() returns the time point the tick was
 * due. The first tick comes at once, and each later one is due at the first due time plus a whole
 * number of periods. Ticks missed while the owner is busy are delivered immediately afterwards,
 * and the schedule does not shift.
 */
#include "platform/runtime/interval.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <thread>
#include <vector>

using namespace morvane::rt;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// due is what tick() returned; seen is when the coroutine resumed, so seen >= due means no tick
// was delivered early.
struct Tick {
  Clock::time_point due;
  Clock::time_point seen;
};

// Runs the coroutine on its own pool and returns its result; a 30s timeout records a failure but
// get() still waits for the result.
template <class F>
auto run(F body) {
  boost::asio::thread_pool pool(2);
  auto f = boost::asio::co_spawn(pool, body(pool.get_executor()), boost::asio::use_future);
  if (f.wait_for(30s) != std::future_status::ready) ADD_FAILURE() << "coroutine did not finish";
  return f.get();
}

}  // namespace

TEST(Interval, FirstTickIsImmediateAndLaterOnesKeepTheSchedule) {
  constexpr auto period = 40ms;
  auto ticks = run([&](auto ex) -> awaitable<std::vector<Tick>> {
    const auto made = Clock::now();
    Interval iv(ex, period);
    std::vector<Tick> out;
    for (int i = 0; i < 5; ++i) {
      auto due = co_await iv.tick();
      out.push_back({due, Clock::now()});
    }
    // The first tick is due no earlier than the interval's construction and comes without waiting
    // for a period.
    EXPECT_GE(out[0].due, made);
    EXPECT_LE(out[0].due, out[0].seen);
    co_return out;
  });
  ASSERT_EQ(ticks.size(), 5u);
  for (std::size_t k = 1; k < ticks.size(); ++k) {
    // This is exact equality, because due times are computed from the first one: with 40ms, tick 3
    // is due at first + 120ms however late tick 2 was seen.
    EXPECT_EQ(ticks[k].due, ticks[0].due + k * period) << "tick " << k;
    EXPECT_GE(ticks[k].seen, ticks[k].due) << "tick " << k << " came early";
  }
}

TEST(Interval, TicksMissedWhileBusyFollowAtOnce) {
  constexpr auto period = 400ms;
  auto ticks = run([&](auto ex) -> awaitable<std::vector<Tick>> {
    Interval iv(ex, period);
    std::vector<Tick> out;
    out.push_back({co_await iv.tick(), Clock::now()});
    // The owner is busy for three and a half periods.
    std::this_thread::sleep_until(out[0].due + 3 * period + period / 2);
    for (int i = 0; i < 4; ++i) out.push_back({co_await iv.tick(), Clock::now()});
    co_return out;
  });
  ASSERT_EQ(ticks.size(), 5u);
  const auto busy_until = ticks[0].due + 3 * period + period / 2;
  for (std::size_t k = 1; k <= 3; ++k) {
    // Each missed tick keeps its own due time instead of being merged or dropped.
    EXPECT_EQ(ticks[k].due, ticks[0].due + k * period) << "missed tick " << k << " was skipped";
  }
  // The three missed ticks come back to back, well inside the next period.
  EXPECT_LT(ticks[3].seen, ticks[0].due + 4 * period);
  // Missed ticks are delivered only after the busy period ends.
  EXPECT_GE(ticks[1].seen, busy_until);
  // Tick 4 is due at first + 1600ms, not one period after the busy time ended.
  EXPECT_EQ(ticks[4].due, ticks[0].due + 4 * period) << "the schedule must not shift";
  EXPECT_GE(ticks[4].seen, ticks[4].due);
}

TEST(Sleep, WaitsAtLeastItsDuration) {
  auto elapsed = run([](auto) -> awaitable<Clock::duration> {
    const auto t0 = Clock::now();
    // sleep_for must not return before 30ms have elapsed.
    co_await sleep_for(30ms);
    co_return Clock::now() - t0;
  });
  EXPECT_GE(elapsed, 30ms);
}
