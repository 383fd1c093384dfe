#include "platform/runtime/task_tracker.hpp"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <stdexcept>

using namespace morvane::rt;

namespace {

// Tasks park on the gate until the test opens it.
struct Gate {
  explicit Gate(boost::asio::io_context& ctx)
      : timer(ctx, boost::asio::steady_timer::time_point::max()) {}
  awaitable<void> pass() {
    co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
  void open() { timer.cancel(); }
  boost::asio::steady_timer timer;
};

struct Tracker : ::testing::Test {
  boost::asio::io_context ctx;
  Gate gate{ctx};
  TaskTracker tracker;
  bool waited = false;

  void settle() {
    ctx.restart();
    ctx.poll();
  }
  void start_wait() {
    boost::asio::co_spawn(
        ctx,
        [this]() -> awaitable<void> {
          co_await tracker.wait();
          waited = true;
        },
        boost::asio::detached);
  }
  awaitable<void> parked() { co_await gate.pass(); }
  awaitable<void> parked_then_throw() {
    co_await gate.pass();
    throw std::runtime_error("task failed");
  }
};

}  // namespace

TEST_F(Tracker, CountsRunningTasksAndWaitEndsWhenClosedAndIdle) {
  for (int i = 0; i < 3; ++i) tracker.spawn(ctx.get_executor(), parked());
  tracker.spawn(ctx.get_executor(), parked_then_throw());
  EXPECT_EQ(tracker.count(), 4u) << "a task counts from the moment it is started";

  start_wait();
  tracker.close();
  settle();
  EXPECT_FALSE(waited) << "closed but tasks still run";
  EXPECT_EQ(tracker.count(), 4u);

  gate.open();
  settle();
  EXPECT_EQ(tracker.count(), 0u) << "a task that throws still counts as ended";
  EXPECT_TRUE(waited);
}

TEST_F(Tracker, WaitNeedsTheCloseEvenWhenNothingRuns) {
  start_wait();
  settle();
  EXPECT_FALSE(waited);
  tracker.close();
  settle();
  EXPECT_TRUE(waited);

  waited = false;
  start_wait();  // already closed and empty: completes at once
  settle();
  EXPECT_TRUE(waited);
}

TEST_F(Tracker, TasksStartedAfterCloseAreStillAwaited) {
  tracker.close();
  tracker.spawn(ctx.get_executor(), parked());
  start_wait();
  settle();
  EXPECT_FALSE(waited);
  gate.open();
  settle();
  EXPECT_TRUE(waited);
}
