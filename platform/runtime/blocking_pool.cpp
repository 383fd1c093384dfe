#include "platform/runtime/blocking_pool.hpp"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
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
// flight. Jobs queue only when every thread is busy and either the limit is
// reached or no further thread could be started; a thread that finishes
// takes one of them before it would list itself, and a thread that retires
// looks at the queue once more before it leaves, so a job never waits while
// a thread is listed, and a queued job always has a thread that will take
// it. With no thread at all and none that could be started, a submit
// refuses its job.
struct BlockingPool::State {
  struct Job {
    std::move_only_function<void()> run;
    std::move_only_function<void()> then;
  };
  // A free thread's parking place. Its bell says how far the hand-over
  // has come; the submitter writes `job` or `stop` before it rings, and the
  // thread reads them only after it has heard the ring, so neither needs a
  // lock. The thread sleeps on the bell word itself (a futex): a ring costs
  // one atomic exchange, plus one wake-up call only when the thread is
  // really asleep.
  struct Parked {
    enum : std::uint32_t {
      kAwake = 0,   // listed as free, still running (its `then`)
      kAsleep = 1,  // listed as free and asleep on the bell
      kRung = 2,    // handed a job or told to stop
    };
    std::atomic<std::uint32_t> bell{kAwake};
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

void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            timeout, nullptr, 0);
}

void futex_wake_one(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}

// Sleeps on the bell until it is rung or `deadline` has passed (none: no
// limit); true when it was rung. A wake-up without a ring (a signal, a
// spurious return) sleeps again.
bool sleep_until_rung(State::Parked& parked,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    if (parked.bell.load(std::memory_order_acquire) == State::Parked::kRung) return true;
    if (!deadline) {
      futex_wait(parked.bell, State::Parked::kAsleep, nullptr);
      continue;
    }
    const auto left = *deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                           static_cast<long>(ns % 1'000'000'000)};
    futex_wait(parked.bell, State::Parked::kAsleep, &timeout);
  }
}

// Waits at `parked`, listed in `idle`, for a job; none when the thread is to
// leave: idle for the whole time-out, or the pool stopping. A thread whose
// time-out ends just as a submit takes it off the list waits on for the job
// that submit is handing over.
std::optional<State::Job> wait_for_job(State& s, State::Parked& parked) {
  std::uint32_t awake = State::Parked::kAwake;
  // Rung already (a submit came while the thread was still running): no sleep.
  if (parked.bell.compare_exchange_strong(awake, State::Parked::kAsleep,
                                          std::memory_order_acq_rel)) {
    if (!sleep_until_rung(parked, std::chrono::steady_clock::now() + s.idle_timeout)) {
      {
        std::lock_guard pool(s.mutex);
        auto it = std::find_if(s.idle.begin(), s.idle.end(),
                               [&](const auto& p) { return p.get() == &parked; });
        if (it != s.idle.end()) {
          s.idle.erase(it);
          return std::nullopt;  // idle for too long: retire
        }
      }
      sleep_until_rung(parked, std::nullopt);
    }
  }
  if (parked.stop) return std::nullopt;
  return std::exchange(parked.job, std::nullopt);
}

// Runs `job`, then every job the thread is handed or finds queued, until
// the thread is to leave: idle for the whole time-out, or the pool stopping.
void run_jobs(State& s, const std::shared_ptr<State::Parked>& parked, State::Job job) {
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
        // Free before `then`, which may lead to the next submit.
        parked->bell.store(State::Parked::kAwake, std::memory_order_relaxed);
        s.idle.push_back(parked);
      }
    }
    if (then) {
      then();
      then = nullptr;
    }
    if (next_taken) continue;
    if (leave) return;
    auto next = wait_for_job(s, *parked);
    if (!next) return;
    job = std::move(*next);
  }
}

// Each thread holds the state alive, so a thread that is still leaving after
// the pool was destroyed touches valid memory.
// `job` is the one the thread was started for.
void thread_main(std::shared_ptr<State> state, State::Job job) {
  State& s = *state;
  auto parked = std::make_shared<State::Parked>();
  for (;;) {
    run_jobs(s, parked, std::move(job));
    std::lock_guard lock(s.mutex);
    // A submit that found no thread listed while this one was retiring
    // counted on it (it still counts as running) and may have queued its job.
    if (s.jobs.empty()) {
      --s.threads;
      if (s.threads == 0) s.all_exited.notify_all();
      return;
    }
    job = std::move(s.jobs.front());
    s.jobs.pop_front();
  }
}

// The stack of a pool thread. Jobs need little (a socket exchange, an HTTP
// transfer, a decompression whose state is on the heap), and a small stack
// makes a thread several times cheaper to start than the default of several
// megabytes; the C library also keeps more freed stacks of this size for
// the next threads. Sanitizers need several times more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStackSize = std::size_t{4} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kStackSize = std::size_t{4} << 20;
#else
constexpr std::size_t kStackSize = std::size_t{256} << 10;
#endif
#else
constexpr std::size_t kStackSize = std::size_t{256} << 10;
#endif

// What a new thread is started with.
struct Birth {
  std::shared_ptr<State> state;
  State::Job job;
};

void* thread_entry(void* arg) {
  std::unique_ptr<Birth> birth(static_cast<Birth*>(arg));
  thread_main(std::move(birth->state), std::move(birth->job));
  return nullptr;
}

// Starts a detached thread for `birth`, which it then owns; the error code
// (and `birth` left as it was) when no thread could be started.
int start_thread(std::unique_ptr<Birth>& birth) {
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0) return rc;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kStackSize);
  pthread_t id;
  const int rc = pthread_create(&id, &attr, thread_entry, birth.get());
  pthread_attr_destroy(&attr);
  if (rc == 0) birth.release();
  return rc;
}

// Rings `parked`'s bell once its job or stop is in place, waking the thread
// only when it has gone to sleep.
void ring(State::Parked& parked) {
  if (parked.bell.exchange(State::Parked::kRung, std::memory_order_acq_rel) ==
      State::Parked::kAsleep) {
    futex_wake_one(parked.bell);
  }
}

void hand_over(State::Parked& parked, State::Job job) {
  parked.job.emplace(std::move(job));
  ring(parked);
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
    p->stop = true;
    ring(*p);
  }
  std::unique_lock lock(state_->mutex);
  state_->all_exited.wait(lock, [&] { return state_->threads == 0; });
}

std::expected<void, std::error_code> BlockingPool::submit(std::move_only_function<void()>&& job,
                                                          std::move_only_function<void()>&& then) {
  State& s = *state_;
  std::shared_ptr<State::Parked> parked;
  {
    std::lock_guard lock(s.mutex);
    if (s.idle.empty()) {
      auto birth =
          std::make_unique<Birth>(Birth{state_, State::Job{std::move(job), std::move(then)}});
      int started = EAGAIN;  // at the limit
      if (s.threads < s.max_threads) {
        started = start_thread(birth);
        if (started == 0) {
          ++s.threads;
          s.peak = std::max(s.peak, s.threads);
          return {};
        }
      }
      // Every thread is busy: the first to finish takes the job.
      if (s.threads > 0) {
        s.jobs.push_back(std::move(birth->job));
        return {};
      }
      // No thread at all, and none could be started.
      job = std::move(birth->job.run);
      then = std::move(birth->job.then);
      return std::unexpected(std::error_code(started, std::system_category()));
    }
    parked = std::move(s.idle.back());
    s.idle.pop_back();
  }
  hand_over(*parked, State::Job{std::move(job), std::move(then)});
  return {};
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
