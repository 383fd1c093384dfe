#pragma once
// A bounded multi-producer, single-consumer channel for coroutine tasks.
//
//  - `send` waits while `capacity` values are queued; waiting senders are
//    admitted in the order they started to wait.
//  - A send to a channel whose receiver has been released fails and hands
//    its value back; releasing the receiver also fails every waiting send and
//    discards what is queued.
//  - `try_receive` never waits: it yields a value, or tells that the channel
//    is empty, or that it is closed (every sender released, nothing queued);
//    `drain_into` takes everything queued that way.
//
// The state is shared by the senders and the receiver and guarded by one
// std::mutex that is never held across a suspension or a completion.
#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cassert>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/runtime/runtime.hpp"

namespace morvane::rt {

// Why a non-waiting take gave no value.
enum class ChannelEmpty {
  Empty,   // nothing queued; some sender still exists
  Closed,  // nothing queued and every sender has been released
};

namespace detail {

template <class T>
struct ChannelState {
  // How a waiting send's task is resumed.
  enum class Resume {
    Posted,  // queued to the task's executor
    Inline,  // run at once when the caller is already on that executor
  };
  // Completes a waiting send: nothing on success, the value on failure.
  using Completion = std::move_only_function<void(std::expected<void, T>, Resume)>;
  struct Waiter {
    T value;
    Completion complete;
  };

  explicit ChannelState(std::size_t cap) : capacity(cap) { assert(cap > 0); }

  std::mutex mutex;
  std::size_t capacity;
  std::deque<T> queue;
  std::deque<Waiter> waiters;
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Releases this sender now; the channel closes when the last one goes.
  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      --state_->senders;
    }
    state_.reset();
  }

  // Queues `value`, waiting for room while the channel is full. Fails with
  // the value when the receiver has been released (before or while waiting).
  awaitable<std::expected<void, T>> send(T value) {
    using Result = std::expected<void, T>;
    using Resume = typename detail::ChannelState<T>::Resume;
    assert(state_);
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) co_return Result(std::unexpect, std::move(value));
      if (state_->queue.size() < state_->capacity && state_->waiters.empty()) {
        state_->queue.push_back(std::move(value));
        co_return Result{};
      }
    }
    co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                   void(Result)>(
        [this, &value](auto handler) {
          auto work = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
          typename detail::ChannelState<T>::Completion complete =
              [handler = std::move(handler), work = std::move(work)](Result r, Resume how) mutable {
                auto ex = work.get_executor();
                auto resume = boost::asio::append(std::move(handler), std::move(r));
                if (how == Resume::Inline) {
                  boost::asio::dispatch(ex, std::move(resume));
                } else {
                  boost::asio::post(ex, std::move(resume));
                }
              };
          std::unique_lock lock(state_->mutex);
          // The state may have changed since the first check.
          if (!state_->receiver_alive) {
            lock.unlock();
            complete(Result(std::unexpect, std::move(value)), Resume::Posted);
          } else if (state_->queue.size() < state_->capacity && state_->waiters.empty()) {
            state_->queue.push_back(std::move(value));
            lock.unlock();
            complete(Result{}, Resume::Posted);
          } else {
            state_->waiters.push_back({std::move(value), std::move(complete)});
          }
        },
        boost::asio::use_awaitable);
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // Takes the oldest queued value without waiting.
  std::expected<T, ChannelEmpty> try_receive() {
    assert(state_);
    typename detail::ChannelState<T>::Completion admitted;
    std::expected<T, ChannelEmpty> result(std::unexpect, ChannelEmpty::Empty);
    {
      std::lock_guard lock(state_->mutex);
      if (state_->queue.empty()) {
        if (state_->senders == 0) result = std::unexpected(ChannelEmpty::Closed);
        return result;
      }
      result = std::move(state_->queue.front());
      state_->queue.pop_front();
      // The freed slot goes to the longest-waiting sender.
      if (!state_->waiters.empty()) {
        auto& w = state_->waiters.front();
        state_->queue.push_back(std::move(w.value));
        admitted = std::move(w.complete);
        state_->waiters.pop_front();
      }
    }
    // The admitted sender's task may go on in this thread: it does little
    // more than end, and a hand-over to another thread would cost more than that.
    if (admitted) admitted({}, detail::ChannelState<T>::Resume::Inline);
    return result;
  }

  // Takes values without waiting, appending each to `out`, until the channel
  // reports empty or closed; true when it was closed. Values that arrive while
  // it takes (an admitted waiting sender's) are taken as well.
  bool drain_into(std::vector<T>& out) {
    for (;;) {
      auto next = try_receive();
      if (!next) return next.error() == ChannelEmpty::Closed;
      out.push_back(std::move(*next));
    }
  }

  // Releases the receiver now: queued values are discarded and every send,
  // waiting or later, fails with its value.
  void release() {
    if (!state_) return;
    std::deque<typename detail::ChannelState<T>::Waiter> failed;
    std::deque<T> discarded;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      failed.swap(state_->waiters);
      discarded.swap(state_->queue);
    }
    for (auto& w : failed) {
      w.complete(std::expected<void, T>(std::unexpect, std::move(w.value)),
                 detail::ChannelState<T>::Resume::Posted);
    }
    state_.reset();
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// A new channel with room for `capacity` (at least 1) queued values, with its
// first sender and its receiver. Copy the sender for further producers.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace morvane::rt
