#pragma once
// A mutex for coroutines: a task that waits for it is suspended, so its
// worker thread goes on with other tasks. Waiters are served in arrival order.
#include <atomic>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace morvane::rt {

class AsyncMutex {
 public:
  // Holds the mutex; releases it when destroyed or on `unlock`.
  class Guard {
   public:
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        mutex_ = std::exchange(other.mutex_, nullptr);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { unlock(); }
    void unlock() {
      if (mutex_ != nullptr) std::exchange(mutex_, nullptr)->release();
    }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    AsyncMutex* mutex_;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Suspends until the mutex is this task's.
  boost::asio::awaitable<Guard> lock() {
    if (auto guard = try_lock()) co_return std::move(*guard);
    if (auto guard = lock_soon()) co_return std::move(*guard);
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [this](auto handler) { enqueue(std::move(handler)); }, boost::asio::use_awaitable);
    // `release` handed the mutex over to us without unlocking it.
    co_return Guard(this);
  }

  std::optional<Guard> try_lock() {
    std::lock_guard lock(state_);
    if (locked_.load(std::memory_order_relaxed)) return std::nullopt;
    locked_.store(true, std::memory_order_relaxed);
    return Guard(this);
  }

 private:
  // How long a task that finds the mutex held watches for its release
  // before it queues. Most holders keep it for a moment only (a lookup, an
  // insert), and watching that long costs less than a queued waiter's
  // resumption, which goes through the executor and may wake a thread.
  static constexpr std::chrono::nanoseconds kWatch{3000};

  // The mutex, when it comes free within kWatch and no waiter is queued
  // (a queued waiter is handed the mutex without its being freed).
  std::optional<Guard> lock_soon() {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (;;) {
      for (int i = 0; i < 32; ++i) {
        if (!locked_.load(std::memory_order_relaxed)) {
          if (auto guard = try_lock()) return guard;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    }
  }

  template <class Handler>
  void enqueue(Handler handler) {
    std::unique_lock lock(state_);
    auto work = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
    if (!locked_.load(std::memory_order_relaxed)) {
      locked_.store(true, std::memory_order_relaxed);
      lock.unlock();
      boost::asio::post(work.get_executor(), std::move(handler));
      return;
    }
    waiters_.push_back([handler = std::move(handler), work = std::move(work)]() mutable {
      boost::asio::post(work.get_executor(), std::move(handler));
    });
  }

  void release() {
    std::move_only_function<void()> next;
    {
      std::lock_guard lock(state_);
      if (waiters_.empty()) {
        locked_.store(false, std::memory_order_relaxed);
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    next();  // the mutex stays locked: ownership passes to the waiter
  }

  std::mutex state_;                 // guards locked_ and waiters_ only, never held across a wait
  std::atomic<bool> locked_{false};  // changed under state_; watched without it
  std::deque<std::move_only_function<void()>> waiters_;
};

}  // namespace morvane::rt
