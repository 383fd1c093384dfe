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
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <expected>
#include <functional>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/runtime/blocking_pool.hpp"
#include "platform/runtime/resume_queue.hpp"

namespace morvane::rt {

using boost::asio::awaitable;

// The process-wide worker pool: one thread per core, at least two. Created on
// first use and never destroyed, so that tasks still running at exit are safe.
boost::asio::thread_pool& workers();

// The process-wide blocking pool (grows to 512 threads, retires idle ones).
BlockingPool& blocking_pool();

// The process-wide queue through which blocking calls that ask for it resume
// their tasks in batches (see resume_queue.hpp); it drains on the worker pool.
ResumeQueue& batched_resumes();

// Starts `task` on the worker pool and does not wait for it.
void spawn(awaitable<void> task);

// How a task that awaits a blocking call is resumed once the call returns.
enum class Resumption {
  Posted,   // the pool thread posts the resumption to the task's executor
  Batched,  // through batched_resumes(): for a short continuation
};

// Runs `fn` on `pool` and suspends the calling task until it returns; the
// task resumes on its own executor, as `how` says. `fn` must not throw. The
// result waits in this coroutine's frame; the pool thread resumes the task
// only after it counts itself free, so the task's next blocking call can
// reuse the thread. When the pool refuses the call (no thread will run it,
// see BlockingPool::submit), `fn` is not called and the task resumes at once
// with the pool's error.
template <class F>
auto try_run_blocking_on(BlockingPool& pool, F fn, Resumption how = Resumption::Posted)
    -> awaitable<std::expected<std::invoke_result_t<F&>, std::error_code>> {
  using R = std::invoke_result_t<F&>;
  using boost::asio::use_awaitable;
  using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
  std::optional<Stored> result;
  std::error_code refused;
  co_await boost::asio::async_initiate<decltype(use_awaitable), void()>(
      [&pool, &fn, &result, &refused, how](auto handler) {
        auto work = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
        std::move_only_function<void()> job = [&fn, &result] {
          if constexpr (std::is_void_v<R>) {
            fn();
            result.emplace(true);
          } else {
            result.emplace(fn());
          }
        };
        std::move_only_function<void()> resume = [how, handler = std::move(handler),
                                                  work = std::move(work)]() mutable {
          if (how == Resumption::Posted) {
            auto ex = work.get_executor();
            boost::asio::post(ex, std::move(handler));
            return;
          }
          batched_resumes().push([handler = std::move(handler), work = std::move(work)]() mutable {
            auto ex = work.get_executor();
            boost::asio::dispatch(ex, std::move(handler));
          });
        };
        if (auto taken = pool.submit(std::move(job), std::move(resume)); !taken) {
          // Left unrun by the pool: the resumption is posted or queued, so
          // the task goes on after this initiation has returned.
          refused = taken.error();
          resume();
        }
      },
      use_awaitable);
  if (refused) co_return std::unexpected(refused);
  if constexpr (std::is_void_v<R>) {
    co_return std::expected<void, std::error_code>{};
  } else {
    co_return std::move(*result);
  }
}

// `try_run_blocking_on` for a caller that has no use for the refusal as a
// value: a refused call throws std::system_error into the calling task.
template <class F>
auto run_blocking_on(BlockingPool& pool, F fn, Resumption how = Resumption::Posted)
    -> awaitable<std::invoke_result_t<F&>> {
  auto done = co_await try_run_blocking_on(pool, std::move(fn), how);
  if (!done) throw std::system_error(done.error(), "no thread for a blocking call");
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    co_return;
  } else {
    co_return std::move(*done);
  }
}

// `run_blocking_on` with the process-wide blocking pool.
//
// GCC 12 may destroy a temporary with captures twice when it is built inside
// a `co_await` expression; name the job first:
//   auto job = [addr] { ... };
//   auto result = co_await rt::run_blocking(std::move(job));
// or let `run_blocking_call` build it from a function and its arguments.
template <class F>
auto run_blocking(F fn, Resumption how = Resumption::Posted)
    -> awaitable<std::invoke_result_t<F&>> {
  return run_blocking_on(blocking_pool(), std::move(fn), how);
}

// Calls `fn(args...)` on the blocking pool, the call owning its arguments
// (moved in), and resumes with the result. Safe to write straight inside a
// `co_await` expression, as it takes no capturing closure:
//   auto page = co_await rt::run_blocking_call(http::http_get, url, timeout);
template <class F, class... Args>
auto run_blocking_call(F fn, Args... args) -> awaitable<std::invoke_result_t<F&, Args&&...>> {
  auto job = [fn = std::move(fn), ... args = std::move(args)]() mutable {
    return std::invoke(fn, std::move(args)...);
  };
  co_return co_await run_blocking(std::move(job));
}

// `run_blocking_call` for a query whose result is optional: anything thrown
// by the call (an allocation failure), a pool that refuses the call (no
// thread will run it) and anything thrown while handing it over end the
// query at once with no result. Queries end by the hundred within moments of
// each other, and what their tasks do next is short, so they resume in batches.
template <class F, class... Args>
auto run_blocking_query(F fn, Args... args) -> awaitable<std::invoke_result_t<F&, Args&&...>> {
  using R = std::invoke_result_t<F&, Args&&...>;
  auto job = [fn = std::move(fn), ... args = std::move(args)]() mutable noexcept -> R {
    try {
      return std::invoke(fn, std::move(args)...);
    } catch (...) {
      return std::nullopt;
    }
  };
  R result;
  try {
    auto done = co_await try_run_blocking_on(blocking_pool(), std::move(job), Resumption::Batched);
    if (done) result = std::move(*done);
  } catch (...) {
    result = std::nullopt;
  }
  co_return result;
}

}  // namespace morvane::rt
