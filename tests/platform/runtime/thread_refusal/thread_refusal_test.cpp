// The blocking pool when no thread can be started: a call that no thread
// would run ends at once with the pool's error, and a query with no result.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <latch>
#include <thread>

#include "platform/os/process.hpp"
#include "platform/runtime/runtime.hpp"
#include "query/info.hpp"
#include "refusing_pthread_create.hpp"
#include "tests/support/a2s_responder.hpp"
#include "tests/support/fake_steam.hpp"

using namespace morvane;
using namespace std::chrono_literals;

namespace {

// The worker pool and the resumption queue exist before threads are refused.
void start_runtime() {
  rt::workers();
  rt::batched_resumes();
}

bool wait_until_reaped(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::filesystem::exists("/proc/" + std::to_string(pid))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

// The process-wide pool has no thread yet (each test runs in a process of its
// own); a running child is being reaped meanwhile, which holds no thread of
// the pool, so the query is not left queued behind that wait.
TEST(ThreadRefusal, AQueryWithNoThreadToRunItEndsAtOnceWithNoResult) {
  start_runtime();
  support::A2SResponder server(std::vector<support::Script>{{}, {}});
  auto child = os::spawn_detached("/bin/sleep", {"60"});
  ASSERT_TRUE(child.has_value()) << child.error().message();
  EXPECT_EQ(rt::blocking_pool().thread_count(), 0u);

  fixtures::refuse_thread_starts(true);
  EXPECT_EQ(fixtures::run_task(query::query_info(server.address())), std::nullopt);
  fixtures::refuse_thread_starts(false);
  EXPECT_TRUE(server.requests().empty()) << "the refused query was sent";

  // With threads again, the next query runs (it reaches the server).
  rt::spawn([](std::string addr) -> rt::awaitable<void> {
    (void)co_await query::query_info(std::move(addr));
  }(server.address()));
  EXPECT_TRUE(server.wait_for_requests(1, 10s));

  ::kill(*child, SIGKILL);
  EXPECT_TRUE(wait_until_reaped(*child)) << "the ended child was not reaped";
}

// A pool whose only thread is busy keeps a job for it when no further
// thread can start; once that thread has retired, a job is refused.
TEST(ThreadRefusal, AJobWaitsForABusyThreadAndIsRefusedWhenThereIsNone) {
  start_runtime();
  rt::BlockingPool pool(8, 50ms);
  std::latch busy(1), release(1), waited(1);
  ASSERT_TRUE(pool.submit([&] {
    busy.count_down();
    release.wait();
  }));
  busy.wait();

  fixtures::refuse_thread_starts(true);
  ASSERT_TRUE(pool.submit([&] { waited.count_down(); }));
  release.count_down();
  waited.wait();  // run by the thread that was busy
  EXPECT_EQ(pool.peak_thread_count(), 1u);

  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (pool.thread_count() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(pool.thread_count(), 0u);
  bool ran = false;
  std::move_only_function<void()> job = [&] { ran = true; };
  const auto refused = pool.submit(std::move(job));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), std::errc::resource_unavailable_try_again);
  EXPECT_TRUE(job) << "a refused job is handed back";

  // Through the runtime: the call ends at once with the error, unrun; the
  // form without the value throws it into the task.
  auto value = fixtures::run_task(rt::try_run_blocking_on(pool, [&] {
    ran = true;
    return 1;
  }));
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), std::errc::resource_unavailable_try_again);
  auto thrown = fixtures::run_task([](rt::BlockingPool& p, bool& r) -> rt::awaitable<bool> {
    try {
      co_await rt::run_blocking_on(p, [&r] { r = true; });
    } catch (const std::system_error& e) {
      co_return e.code() == std::errc::resource_unavailable_try_again;
    }
    co_return false;
  }(pool, ran));
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(ran);
  fixtures::refuse_thread_starts(false);
}
