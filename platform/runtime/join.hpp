#pragma once
// Runs several branches of one task together and completes when all of them
// have ended. The branches are started on the caller's executor; when that is
// a strand they take turns on it, so they never run at the same time and
// need no locks between them. `in_strand` gives a task such a strand.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/runtime/runtime.hpp"

namespace morvane::rt {

// Awaits every branch; a branch that ends early does not stop the others.
// Branches must not throw (an exception would cancel the rest).
template <class... Branches>
awaitable<void> join(awaitable<void> first, Branches... rest) {
  using namespace boost::asio::experimental::awaitable_operators;
  if constexpr (sizeof...(rest) == 0) {
    co_await std::move(first);
  } else {
    co_await (std::move(first) && ... && std::move(rest));
  }
}

// Runs `task` on a new strand of the caller's executor and awaits its result.
template <class T>
awaitable<T> in_strand(awaitable<T> task) {
  auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
  co_return co_await boost::asio::co_spawn(strand, std::move(task), boost::asio::use_awaitable);
}

}  // namespace morvane::rt
