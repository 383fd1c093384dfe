#pragma once
// The asynchronous runtime: a worker pool that runs command tasks as
// coroutines, and the blocking pool that runs their blocking calls.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <type_traits>
#include <utility>

#include "platform/runtime/blocking_pool.hpp"

namespace morvane::rt {

using boost::asio::awaitable;

// The process-wide worker pool: one thread per core, at least two. Created on
// first use and never destroyed, so that tasks still running at exit are safe.
boost::asio::thread_pool& workers();

// The process-wide blocking pool (grows to 512 threads, retires idle ones).
BlockingPool& blocking_pool();

// Starts `task` on the worker pool and does not wait for it.
void spawn(awaitable<void> task);

// Runs `fn` on `pool` and suspends the calling task until it returns; the
// task resumes on its own executor. `fn` must not throw.
template <class F>
auto run_blocking_on(BlockingPool& pool, F fn) -> awaitable<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  using boost::asio::use_awaitable;
  if constexpr (std::is_void_v<R>) {
    co_await boost::asio::async_initiate<decltype(use_awaitable), void()>(
        [&pool, &fn](auto handler) {
          auto ex = boost::asio::get_associated_executor(handler);
          auto work = boost::asio::make_work_guard(ex);
          pool.submit([fn = std::move(fn), handler = std::move(handler),
                       work = std::move(work)]() mutable {
            fn();
            auto ex = work.get_executor();
            boost::asio::post(ex, std::move(handler));
          });
        },
        use_awaitable);
  } else {
    co_return co_await boost::asio::async_initiate<decltype(use_awaitable), void(R)>(
        [&pool, &fn](auto handler) {
          auto ex = boost::asio::get_associated_executor(handler);
          auto work = boost::asio::make_work_guard(ex);
          pool.submit([fn = std::move(fn), handler = std::move(handler),
                       work = std::move(work)]() mutable {
            R result = fn();
            auto ex = work.get_executor();
            boost::asio::post(ex, boost::asio::append(std::move(handler), std::move(result)));
          });
        },
        use_awaitable);
  }
}

// `run_blocking_on` with the process-wide blocking pool.
//
// GCC 12 may destroy a temporary with captures twice when it is built inside
// a `co_await` expression; name the job first:
//   auto job = [addr] { ... };
//   auto result = co_await rt::run_blocking(std::move(job));
template <class F>
auto run_blocking(F fn) -> awaitable<std::invoke_result_t<F&>> {
  return run_blocking_on(blocking_pool(), std::move(fn));
}

}  // namespace morvane::rt
