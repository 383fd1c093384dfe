#pragma once
// A pool of threads for work that blocks (A2S sockets, HTTP transfers).
// It starts a thread only when a job arrives and no idle thread will take
// it, up to a maximum, and lets a thread go after it has been idle for a
// while, so the thread count follows the work in flight.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <system_error>

namespace morvane::rt {

class BlockingPool {
 public:
  static constexpr std::size_t kDefaultMaxThreads = 512;
  static constexpr std::chrono::milliseconds kDefaultIdleTimeout{10'000};

  explicit BlockingPool(std::size_t max_threads = kDefaultMaxThreads,
                        std::chrono::milliseconds idle_timeout = kDefaultIdleTimeout);
  // Waits for queued and running jobs to end, then for every thread to exit.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs `job` on a pool thread, then `then` (when given) on the same thread.
  // The thread counts as free again before `then` runs, so a job submitted
  // in answer to `then` (a task it resumes asks for the next blocking call)
  // is taken by this thread instead of a new one. Neither may throw.
  //
  // When every thread is busy and no further one can be started (the limit,
  // or the system refusing a thread), the job waits for the first thread to
  // finish; so a job must end by itself (a bounded wait, never a wait for a
  // process to end). When the pool has no thread at all and none can be
  // started, no thread would ever run the job: it is refused with the error
  // of the thread start, and `job` and `then` are left as they were, unrun.
  [[nodiscard]] std::expected<void, std::error_code> submit(
      std::move_only_function<void()>&& job, std::move_only_function<void()>&& then = {});

  std::size_t thread_count() const;
  // The largest number of threads alive at once since construction.
  std::size_t peak_thread_count() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace morvane::rt
