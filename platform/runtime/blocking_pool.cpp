#include "platform/runtime/blocking_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace morvane::rt {

// Every thread is busy (running a job) or free. Free threads are counted in
// `idle`, or in `claims` once a queued job has been promised to one of them
// (woken, or still starting). The counts are not tied to particular threads:
// whichever free thread looks first takes a claim. A submit claims an idle
// thread when there is one and starts a thread, born claimed, only when there
// is none, so the thread count never runs ahead of the jobs in flight.
struct BlockingPool::State {
  struct Job {
    std::move_only_function<void()> run;
    std::move_only_function<void()> then;
  };
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable all_exited;
  std::deque<Job> jobs;
  std::size_t threads = 0;
  std::size_t idle = 0;
  std::size_t claims = 0;  // never more than jobs.size()
  std::size_t peak = 0;
  std::size_t max_threads;
  std::chrono::milliseconds idle_timeout;
  bool stopping = false;
};

namespace {

using State = BlockingPool::State;

// Takes the front job for the calling thread, which is no longer free. When
// that job had claimed a thread that has not woken yet, the claim is void:
// that thread is idle again.
State::Job take_job(State& s) {
  State::Job job = std::move(s.jobs.front());
  s.jobs.pop_front();
  if (s.claims > s.jobs.size()) {
    --s.claims;
    ++s.idle;
  }
  return job;
}

// Each thread holds the state alive, so a thread that is still leaving after
// the pool was destroyed touches valid memory.
void thread_main(std::shared_ptr<State> state) {
  State& s = *state;
  std::unique_lock lock(s.mutex);
  bool free = true;  // counted in `idle` or in `claims`; a new thread is claimed
  for (;;) {
    if (free) {
      if (s.claims > 0) {
        --s.claims;  // a job is queued for this thread
      } else if (!s.jobs.empty()) {
        --s.idle;  // queued while every thread was busy and the limit reached
      } else if (s.stopping) {
        --s.idle;
        break;
      } else {
        if (!s.work_ready.wait_for(lock, s.idle_timeout,
                                   [&] { return s.claims > 0 || s.stopping; })) {
          --s.idle;  // idle for too long: retire
          break;
        }
        continue;
      }
      free = false;
    }
    if (s.jobs.empty()) {
      ++s.idle;
      free = true;
      continue;
    }
    State::Job job = take_job(s);
    lock.unlock();
    job.run();
    job.run = nullptr;
    lock.lock();
    if (job.then) {
      ++s.idle;
      free = true;
      lock.unlock();
      job.then();
      job.then = nullptr;
      lock.lock();
    }
  }
  --s.threads;
  if (s.threads == 0) s.all_exited.notify_all();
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

void BlockingPool::submit(std::move_only_function<void()> job, std::move_only_function<void()> then) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.jobs.push_back({std::move(job), std::move(then)});
    if (s.idle == 0) {
      if (s.threads >= s.max_threads) return;  // the first thread to finish takes it
      ++s.threads;
      ++s.claims;
      try {
        std::thread(thread_main, state_).detach();
        s.peak = std::max(s.peak, s.threads);
      } catch (const std::system_error&) {
        // No thread could be started: the job stays queued for a running
        // thread (or the next submit's new one), and the counts stay true.
        --s.threads;
        --s.claims;
      }
      return;
    }
    --s.idle;
    ++s.claims;
  }
  // Woken after the unlock, the thread does not block on the mutex at once.
  s.work_ready.notify_one();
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
