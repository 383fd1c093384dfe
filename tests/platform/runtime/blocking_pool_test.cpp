#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "platform/runtime/runtime.hpp"

using namespace morvane::rt;
using namespace std::chrono_literals;

TEST(BlockingPool, GrowsToOneThreadPerBlockedJobUpToTheLimit) {
  BlockingPool pool(600, 200ms);
  constexpr int kJobs = 520;
  std::latch all_started(kJobs);
  std::latch release(1);
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      all_started.count_down();
      release.wait();
    }));
  }
  // Every job blocks until all have started: only possible with one thread each.
  all_started.wait();
  EXPECT_EQ(pool.peak_thread_count(), static_cast<size_t>(kJobs));
  release.count_down();
}

TEST(BlockingPool, QueuesBeyondTheLimitAndRetiresIdleThreads) {
  BlockingPool pool(2, 50ms);
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool.submit([&] { done.fetch_add(1); }));
  while (done.load() < 20) std::this_thread::yield();
  EXPECT_LE(pool.peak_thread_count(), 2u);
  for (int i = 0; i < 200 && pool.thread_count() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(pool.thread_count(), 0u);
}

// After a burst, a lighter stream of jobs keeps being served by the threads
// freed last, so the rest sit out their idle time and retire although the
// pool never falls quiet.
TEST(BlockingPool, ThreadsBeyondALighterLoadRetireWhileItGoesOn) {
  BlockingPool pool(64, 150ms);
  constexpr int kBurst = 16;
  std::latch all_started(kBurst);
  std::latch release(1);
  for (int i = 0; i < kBurst; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      all_started.count_down();
      release.wait();
    }));
  }
  all_started.wait();
  release.count_down();
  const auto until = std::chrono::steady_clock::now() + 600ms;
  while (std::chrono::steady_clock::now() < until) {
    std::latch done(1);
    ASSERT_TRUE(pool.submit([&] { done.count_down(); }));
    done.wait();
    std::this_thread::sleep_for(2ms);
  }
  // (A stream job may come before the burst's threads are free again, and
  // start one more.)
  EXPECT_GE(pool.peak_thread_count(), static_cast<std::size_t>(kBurst));
  EXPECT_LE(pool.thread_count(), 4u);  // the stream needs one; a busy machine may rotate a few
}

TEST(RunBlocking, ResumesOnTheWorkerPoolWithTheResult) {
  auto task = []() -> awaitable<std::pair<int, bool>> {
    const auto caller = std::this_thread::get_id();
    int value =
        co_await run_blocking([caller] { return std::this_thread::get_id() != caller ? 42 : -1; });
    co_await run_blocking([] {});
    co_return std::pair{value, workers().get_executor().running_in_this_thread()};
  };
  auto fut = boost::asio::co_spawn(workers(), task(), boost::asio::use_future);
  auto [value, on_worker] = fut.get();
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(on_worker);
}

TEST(RunBlocking, BlockedJobsDoNotHoldWorkerThreads) {
  // Far more blocked calls than worker threads: all must be in flight at once.
  constexpr int kTasks = 64;
  std::latch all_blocked(kTasks);
  std::atomic<int> finished{0};
  // Coroutine parameters, not lambda captures: the closure dies before the task.
  auto task = [](std::latch& blocked, std::atomic<int>& done) -> awaitable<void> {
    co_await run_blocking([&blocked] { blocked.arrive_and_wait(); });
    done.fetch_add(1);
  };
  for (int i = 0; i < kTasks; ++i) spawn(task(all_blocked, finished));
  while (finished.load() < kTasks) std::this_thread::sleep_for(1ms);
  SUCCEED();
}

TEST(RunBlocking, ThreadCountFollowsTheCallsInFlight) {
  // Each task makes one blocking call after another, so no more than kTasks
  // calls are ever in flight; a pool that starts a thread while a thread
  // that has just finished is about to take the next call overshoots that.
  constexpr int kTasks = 48;
  constexpr int kCallsEach = 40;
  BlockingPool pool(600, 10s);
  std::atomic<int> finished{0};
  auto task = [](BlockingPool& p, std::atomic<int>& done) -> awaitable<void> {
    for (int i = 0; i < kCallsEach; ++i) {
      co_await run_blocking_on(p, [] { std::this_thread::sleep_for(200us); });
    }
    done.fetch_add(1);
  };
  for (int i = 0; i < kTasks; ++i) spawn(task(pool, finished));
  while (finished.load() < kTasks) std::this_thread::sleep_for(1ms);
  EXPECT_LE(pool.peak_thread_count(), static_cast<std::size_t>(kTasks));
}
