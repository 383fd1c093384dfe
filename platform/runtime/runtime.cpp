/*
 * Creates each process-wide pool and queue on first use through a function-local static that is
 * never deleted, and starts detached tasks on the worker pool.
 */
#include "platform/runtime/runtime.hpp"

#include <algorithm>
#include <thread>

namespace morvane::rt {

boost::asio::thread_pool& workers() {
  // hardware_concurrency may report 0, so the floor of two keeps the pool usable.
  static auto* pool =
      new boost::asio::thread_pool(std::max<std::size_t>(2, std::thread::hardware_concurrency()));
  return *pool;
}

BlockingPool& blocking_pool() {
  static auto* pool = new BlockingPool();
  return *pool;
}

ResumeQueue& batched_resumes() {
  static auto* queue = new ResumeQueue(workers().get_executor());
  return *queue;
}

void spawn(awaitable<void> task) {
  boost::asio::co_spawn(workers(), std::move(task), boost::asio::detached);
}

}  // namespace morvane::rt
