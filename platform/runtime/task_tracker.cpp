/*
 * Keeps the count and the queued waits in one shared state: spawn raises the count under the lock,
 * and each task's completion handler lowers it under the same lock. Whichever of close or
 * task_ended then finds the tracker closed and idle takes the queued waits and completes them
 * after unlocking. Each completion posts to the waiting task's own executor.
 */
#include "platform/runtime/task_tracker.hpp"

#include <atomic>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <mutex>
#include <vector>

namespace morvane::rt {

struct TaskTracker::State {
  std::mutex mutex;
  // Read without the lock by count(); changed only under it.
  std::atomic<std::size_t> running{0};
  bool closed = false;
  std::vector<std::move_only_function<void()>> waiters;

  // Hands the waiters out when the tracker is closed and idle; call with
  // the lock held, complete them after releasing it.
  std::vector<std::move_only_function<void()>> take_ready_waiters() {
    // Both conditions are needed: close() with two tasks running keeps waits queued until the
    // second task ends.
    if (!closed || running.load() != 0) return {};
    return std::exchange(waiters, {});
  }

  void task_ended() {
    std::vector<std::move_only_function<void()>> ready;
    {
      std::lock_guard lock(mutex);
      // Lowered under the lock, so a wait checking under that lock either sees the old count and
      // queues, or sees zero and completes itself.
      running.fetch_sub(1);
      ready = take_ready_waiters();
    }
    // Run outside the lock, so no completion executes with the mutex held.
    for (auto& w : ready) w();
  }
};

TaskTracker::TaskTracker() : state_(std::make_shared<State>()) {}
TaskTracker::~TaskTracker() = default;

void TaskTracker::spawn(const boost::asio::any_io_executor& ex, awaitable<void> task) {
  {
    std::lock_guard lock(state_->mutex);
    // Counted before the task starts, so even a task that ends at once has an increment to match
    // its decrement.
    state_->running.fetch_add(1);
  }
  // The handler holds the state rather than the tracker, and ignores the exception, so normal and
  // exceptional ends count alike.
  boost::asio::co_spawn(ex, std::move(task),
                        [state = state_](std::exception_ptr) { state->task_ended(); });
}

void TaskTracker::spawn(awaitable<void> task) { spawn(workers().get_executor(), std::move(task)); }

void TaskTracker::close() {
  std::vector<std::move_only_function<void()>> ready;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    ready = state_->take_ready_waiters();
  }
  for (auto& w : ready) w();
}

std::size_t TaskTracker::count() const { return state_->running.load(); }

awaitable<void> TaskTracker::wait() {
  // This copy keeps the state alive for the coroutine even if the tracker is destroyed while it
  // waits.
  auto state = state_;
  {
    std::lock_guard lock(state->mutex);
    if (state->closed && state->running.load() == 0) co_return;
  }
  // A named initiation: GCC 12 destroys a capturing temporary inside a
  // co_await expression twice, which would release `state` once too often.
  auto initiation = [state](auto handler) {
    auto work = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
    std::move_only_function<void()> complete = [handler = std::move(handler),
                                                work = std::move(work)]() mutable {
      auto ex = work.get_executor();
      boost::asio::post(ex, std::move(handler));
    };
    std::unique_lock lock(state->mutex);
    // Rechecked under the lock: a task may have ended, or close() run, since the first check.
    if (state->closed && state->running.load() == 0) {
      lock.unlock();
      complete();
    } else {
      state->waiters.push_back(std::move(complete));
    }
  };
  co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
      std::move(initiation), boost::asio::use_awaitable);
}

}  // namespace morvane::rt
