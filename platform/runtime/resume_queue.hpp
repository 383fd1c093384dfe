#pragma once
// Hands task resumptions from other threads to the worker pool in batches.
//
// A blocking-pool thread that resumes its task with a post of its own takes
// the worker pool's lock and wakes an idle worker for a few microseconds of
// work; hundreds of queries ending within a millisecond then wake every
// worker, again and again, and crowd that lock. Pushed here instead, the
// resumptions go onto a lock-free list, and only the push that finds no
// drain scheduled posts one: a single worker takes the list and resumes them
// one after another, each through its own executor (so a task that runs on
// the worker pool goes on in that worker at once, and one on a strand is
// handed to its strand).
//
// Meant for resumptions whose continuation is short, like a query's result
// being filed: a long one holds back the rest of its batch.
#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <functional>

namespace morvane::rt {

class ResumeQueue {
 public:
  // Drains on `drainer` (the worker pool), which must outlive the queue.
  explicit ResumeQueue(boost::asio::any_io_executor drainer);
  ResumeQueue(const ResumeQueue&) = delete;
  ResumeQueue& operator=(const ResumeQueue&) = delete;
  // Runs whatever is still queued.
  ~ResumeQueue();

  // From any thread: `resume` runs on the drainer soon, after every
  // resumption pushed before it by the same thread. It must not throw.
  void push(std::move_only_function<void()> resume);

 private:
  struct Node {
    std::move_only_function<void()> resume;
    Node* next = nullptr;
  };
  void drain();
  // Runs and frees a list taken from `head_` (newest first) in push order.
  static void run_all(Node* newest);

  boost::asio::any_io_executor drainer_;
  std::atomic<Node*> head_{nullptr};
  // Set from the push that posts a drain until that drain finds the list empty.
  std::atomic<bool> scheduled_{false};
};

}  // namespace morvane::rt
