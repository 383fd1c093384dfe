#pragma once
// Counts the tasks started under it that have not ended yet. Once closed, a
// wait completes as soon as that count is zero (at once when it already is).
// Closing only marks the tracker; tasks may still be started under it.
//
// The tracker owns its shared state; each tracked task holds a reference to
// it until the task ends, so a tracker may be destroyed before its tasks.
#include <boost/asio/any_io_executor.hpp>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/runtime/runtime.hpp"

namespace morvane::rt {

class TaskTracker {
 public:
  TaskTracker();
  ~TaskTracker();
  TaskTracker(const TaskTracker&) = delete;
  TaskTracker& operator=(const TaskTracker&) = delete;

  // Starts `task` on `ex`, counted until it has run to its end (normally or
  // by an exception, which is dropped).
  void spawn(const boost::asio::any_io_executor& ex, awaitable<void> task);
  // The same on the process-wide worker pool.
  void spawn(awaitable<void> task);

  void close();
  // Tasks started and not yet ended.
  std::size_t count() const;

  // Completes once the tracker is closed and its count is zero.
  awaitable<void> wait();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace morvane::rt
