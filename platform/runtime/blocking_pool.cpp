#include "platform/runtime/blocking_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace morvane::rt {

// Every thread is busy (running a job) or free. A free thread waits at its
// own parking place, listed in `idle` with the most recently freed last; a
// submit takes the last one and hands the job over at that place, so it
// wakes exactly one thread, which needs no shared lock to learn its job, and
// the threads freed longest ago stay unused and retire once the work shrinks.
// A thread starts only when no free one is listed (the new thread is handed
// its job at birth), so the thread count never runs ahead of the jobs in
// flight. Jobs queue only when every thread is busy and the limit is reached;
// a thread that finishes takes one of them before it would list itself, so
// a job never waits while a thread is listed.
struct BlockingPool::State {
  struct Job {
    std::move_only_function<void()> run;
    std::move_only_function<void()> then;
  };
  struct Parked {
    std::mutex mutex;  // guards the two below
    std::condition_variable wake;
    std::optional<Job> job;
    bool stop = false;
  };
  std::mutex mutex;  // guards every member below
  std::condition_variable all_exited;
  std::deque<Job> jobs;
  // Shared with the thread, so that a submit may wake it after letting go of
  // its lock, when the thread may already have moved on.
  std::vector<std::shared_ptr<Parked>> idle;
  std::size_t threads = 0;
  std::size_t peak = 0;
  std::size_t max_threads;
  std::chrono::milliseconds idle_timeout;
  bool stopping = false;
};

namespace {

using State = BlockingPool::State;

// Waits at `parked`, listed in `idle`, for a job; none when the thread is to
// leave: idle for the whole time-out, or the pool stopping. A thread whose
// time-out ends just as a submit takes it off the list waits on for the job
// that submit is handing over.
std::optional<State::Job> wait_for_job(State& s, State::Parked& parked) {
  std::unique_lock lock(parked.mutex);
  auto handed = [&] { return parked.job.has_value() || parked.stop; };
  if (!parked.wake.wait_for(lock, s.idle_timeout, handed)) {
    lock.unlock();
    {
      std::lock_guard pool(s.mutex);
      auto it = std::find_if(s.idle.begin(), s.idle.end(),
                             [&](const auto& p) { return p.get() == &parked; });
      if (it != s.idle.end()) {
        s.idle.erase(it);
        return std::nullopt;  // idle for too long: retire
      }
    }
    lock.lock();
    parked.wake.wait(lock, handed);
  }
  if (parked.stop) return std::nullopt;
  return std::exchange(parked.job, std::nullopt);
}

// Each thread holds the state alive, so a thread that is still leaving after
// the pool was destroyed touches valid memory.
// `first` is the job the thread was started for; the thread owns it.
void thread_main(std::shared_ptr<State> state, State::Job* first) {
  State& s = *state;
  auto parked = std::make_shared<State::Parked>();
  State::Job job = std::move(*first);
  delete first;
  for (;;) {
    job.run();
    job.run = nullptr;
    auto then = std::move(job.then);
    job.then = nullptr;
    bool next_taken = false;
    bool leave = false;
    {
      std::lock_guard lock(s.mutex);
      if (!s.jobs.empty()) {
        job = std::move(s.jobs.front());
        s.jobs.pop_front();
        next_taken = true;
      } else if (s.stopping) {
        leave = true;
      } else {
        s.idle.push_back(parked);  // free before `then`, which may lead to the next submit
      }
    }
    if (then) {
      then();
      then = nullptr;
    }
    if (next_taken) continue;
    if (leave) break;
    auto next = wait_for_job(s, *parked);
    if (!next) break;
    job = std::move(*next);
  }
  std::lock_guard lock(s.mutex);
  --s.threads;
  if (s.threads == 0) s.all_exited.notify_all();
}

// Hands `job` to a parked thread and wakes it once the lock is free, so
// that it does not wake only to wait for the lock.
void hand_over(State::Parked& parked, State::Job job) {
  {
    std::lock_guard lock(parked.mutex);
    parked.job.emplace(std::move(job));
  }
  parked.wake.notify_one();
}

}  // namespace

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : state_(std::make_shared<State>()) {
  state_->max_threads = std::max<std::size_t>(1, max_threads);
  state_->idle_timeout = idle_timeout;
}

BlockingPool::~BlockingPool() {
  std::vector<std::shared_ptr<State::Parked>> parked;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    parked.swap(state_->idle);
  }
  for (auto& p : parked) {
    {
      std::lock_guard lock(p->mutex);
      p->stop = true;
    }
    p->wake.notify_one();
  }
  std::unique_lock lock(state_->mutex);
  state_->all_exited.wait(lock, [&] { return state_->threads == 0; });
}

void BlockingPool::submit(std::move_only_function<void()> job,
                          std::move_only_function<void()> then) {
  State& s = *state_;
  std::shared_ptr<State::Parked> parked;
  {
    std::lock_guard lock(s.mutex);
    if (s.idle.empty()) {
      auto born = std::make_unique<State::Job>(State::Job{std::move(job), std::move(then)});
      if (s.threads < s.max_threads) {
        try {
          std::thread(thread_main, state_, born.get()).detach();
          born.release();  // the new thread's now
          ++s.threads;
          s.peak = std::max(s.peak, s.threads);
          return;
        } catch (const std::system_error&) {
          // No thread could be started: the job stays queued for a running
          // thread (or the next submit's new one).
        }
      }
      s.jobs.push_back(std::move(*born));
      return;
    }
    parked = std::move(s.idle.back());
    s.idle.pop_back();
  }
  hand_over(*parked, State::Job{std::move(job), std::move(then)});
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
