#include "platform/runtime/resume_queue.hpp"

#include <boost/asio/post.hpp>
#include <utility>

namespace morvane::rt {

ResumeQueue::ResumeQueue(boost::asio::any_io_executor drainer) : drainer_(std::move(drainer)) {}

ResumeQueue::~ResumeQueue() { run_all(head_.exchange(nullptr)); }

void ResumeQueue::push(std::move_only_function<void()> resume) {
  auto* node = new Node{std::move(resume)};
  node->next = head_.load(std::memory_order_relaxed);
  while (!head_.compare_exchange_weak(node->next, node, std::memory_order_seq_cst,
                                      std::memory_order_relaxed)) {
  }
  // Only the first push after a drain went idle posts the next one.
  if (!scheduled_.exchange(true, std::memory_order_seq_cst)) {
    boost::asio::post(drainer_, [this] { drain(); });
  }
}

void ResumeQueue::drain() {
  for (;;) {
    if (Node* taken = head_.exchange(nullptr, std::memory_order_seq_cst)) {
      run_all(taken);
      continue;
    }
    scheduled_.store(false, std::memory_order_seq_cst);
    // A push between the exchange above and the store saw the drain still
    // scheduled and posted none: take its node now, unless a newer push
    // has posted a drain of its own already.
    if (head_.load(std::memory_order_seq_cst) == nullptr) return;
    if (scheduled_.exchange(true, std::memory_order_seq_cst)) return;
  }
}

void ResumeQueue::run_all(Node* newest) {
  Node* oldest = nullptr;
  while (newest != nullptr) {
    Node* next = std::exchange(newest->next, oldest);
    oldest = std::exchange(newest, next);
  }
  while (oldest != nullptr) {
    Node* next = oldest->next;
    oldest->resume();
    delete oldest;
    oldest = next;
  }
}

}  // namespace morvane::rt
