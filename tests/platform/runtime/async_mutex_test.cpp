/*
 * Tests AsyncMutex, whose awaited lock() and non-blocking try_lock() both hand out a Guard that
 * frees the mutex when it is destroyed or unlock() is called. The first test puts the holder and
 * the waiter on one worker thread, so it would hang if the waiter blocked that thread. The second
 * test has 16 tasks on 4 threads, each taking the lock 200 times. The third test checks that
 * moving a guard carries the lock with it and that it is released only once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <future>

#include "platform/runtime/async_mutex.hpp"

using boost::asio::awaitable;
using boost::asio::use_awaitable;
using morvane::rt::AsyncMutex;
using namespace std::chrono_literals;

TEST(AsyncMutex, AWaitingTaskDoesNotBlockItsWorkerThread) {
  // One worker thread: if the waiter blocked it, the holder could never
  // release the mutex and the test would hang.
  boost::asio::thread_pool pool(1);
  AsyncMutex mutex;
  std::vector<int> order;
  auto holder = [](AsyncMutex& m, std::vector<int>& order) -> awaitable<void> {
    auto guard = co_await m.lock();
    order.push_back(1);
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 20ms);
    co_await timer.async_wait(use_awaitable);
    order.push_back(2);
  };
  auto waiter = [](AsyncMutex& m, std::vector<int>& order) -> awaitable<void> {
    auto guard = co_await m.lock();
    order.push_back(3);
  };
  // The holder is spawned first, so on the single thread it takes the lock before the waiter asks
  // for it.
  auto a = boost::asio::co_spawn(pool, holder(mutex, order), boost::asio::use_future);
  auto b = boost::asio::co_spawn(pool, waiter(mutex, order), boost::asio::use_future);
  // The waiter's future is ready only after the holder has released the lock; the 5s bound turns a
  // hang into a failure.
  ASSERT_EQ(b.wait_for(5s), std::future_status::ready);
  a.get();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // Both guards were dropped when their coroutines ended, so the mutex must be free again.
  EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(AsyncMutex, ExcludesAcrossManyThreadsAndTasks) {
  boost::asio::thread_pool pool(4);
  AsyncMutex mutex;
  int counter = 0;  // guarded by mutex only
  std::atomic<int> inside{0};
  bool overlap = false;
  auto task = [](AsyncMutex& m, int& counter, std::atomic<int>& inside,
                 bool& overlap) -> awaitable<void> {
    for (int i = 0; i < 200; ++i) {
      auto guard = co_await m.lock();
      // fetch_add returns the previous count, so a nonzero value means another task was already
      // inside the guarded section.
      if (inside.fetch_add(1) != 0) overlap = true;
      ++counter;
      inside.fetch_sub(1);
    }
  };
  std::vector<std::future<void>> done;
  for (int i = 0; i < 16; ++i)
    done.push_back(boost::asio::co_spawn(pool, task(mutex, counter, inside, overlap),
                                         boost::asio::use_future));
  for (auto& f : done) ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  // 16 tasks × 200 = 3200; a lost unguarded increment would leave it short.
  EXPECT_EQ(counter, 16 * 200);
  EXPECT_FALSE(overlap);
}

TEST(AsyncMutex, GuardReleasesOnceWhenMovedOrUnlockedEarly) {
  AsyncMutex mutex;
  auto g = mutex.try_lock();
  ASSERT_TRUE(g);
  // While g holds the lock, try_lock yields an empty result instead of waiting.
  EXPECT_FALSE(mutex.try_lock());
  AsyncMutex::Guard moved = std::move(*g);
  g.reset();  // the moved-from guard releases nothing
  EXPECT_FALSE(mutex.try_lock());
  moved.unlock();
  // Only moved.unlock() freed the lock, so this second try_lock succeeds.
  EXPECT_TRUE(mutex.try_lock());
}
