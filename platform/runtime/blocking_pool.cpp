#include "platform/runtime/blocking_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace morvane::rt {

struct BlockingPool::State {
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable all_exited;
  std::deque<std::move_only_function<void()>> jobs;
  std::size_t threads = 0;
  std::size_t idle = 0;
  std::size_t peak = 0;
  std::size_t max_threads;
  std::chrono::milliseconds idle_timeout;
  bool stopping = false;
};

namespace {

// Each thread holds the state alive, so a thread that is still leaving after
// the pool was destroyed touches valid memory.
void thread_main(std::shared_ptr<BlockingPool::State> s) {
  std::unique_lock lock(s->mutex);
  for (;;) {
    if (!s->jobs.empty()) {
      auto job = std::move(s->jobs.front());
      s->jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      continue;
    }
    if (s->stopping) break;
    ++s->idle;
    const bool woke = s->work_ready.wait_for(lock, s->idle_timeout,
                                             [&] { return !s->jobs.empty() || s->stopping; });
    --s->idle;
    if (!woke) break;  // idle for too long: retire
  }
  --s->threads;
  if (s->threads == 0) s->all_exited.notify_all();
}

}  // namespace

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : state_(std::make_shared<State>()) {
  state_->max_threads = std::max<std::size_t>(1, max_threads);
  state_->idle_timeout = idle_timeout;
}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->work_ready.notify_all();
  state_->all_exited.wait(lock, [&] { return state_->threads == 0; });
}

void BlockingPool::submit(std::move_only_function<void()> job) {
  std::lock_guard lock(state_->mutex);
  state_->jobs.push_back(std::move(job));
  // Idle threads that are already woken for earlier jobs are not counted as
  // free: start a thread whenever the queue is longer than the idle count.
  if (state_->jobs.size() > state_->idle && state_->threads < state_->max_threads) {
    ++state_->threads;
    try {
      std::thread(thread_main, state_).detach();
      state_->peak = std::max(state_->peak, state_->threads);
    } catch (const std::system_error&) {
      // No thread could be started: the job stays queued for a running
      // thread (or the next submit's new one), and the count stays true.
      --state_->threads;
      state_->work_ready.notify_one();
    }
  } else {
    state_->work_ready.notify_one();
  }
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

std::size_t BlockingPool::peak_thread_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->peak;
}

}  // namespace morvane::rt
