#include "platform/runtime/resume_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <thread>
#include <vector>

using namespace morvane::rt;
using namespace std::chrono_literals;

// Threads push together in many short rounds, each round waited out before
// the next starts, so pushes keep landing just as a drain finds the list
// empty and goes idle: a push lost there would stall its round. Every
// resumption must run once, on the drainer, each thread's in push order.
TEST(ResumeQueue, RunsEveryPushOnceOnTheDrainerInEachThreadsOrder) {
  boost::asio::thread_pool drainer(2);
  constexpr int kThreads = 6, kRounds = 3000, kPerRound = 2;
  std::atomic<int> ran{0};
  std::atomic<bool> off_drainer{false}, out_of_order{false}, stalled{false};
  std::vector<int> last_seen(kThreads, -1);  // a thread's slot is written by one drain at a time
  {
    ResumeQueue queue(drainer.get_executor());
    std::barrier round_start(kThreads);
    std::vector<std::thread> pushers;
    for (int t = 0; t < kThreads; ++t) {
      pushers.emplace_back([&, t] {
        for (int round = 0, n = 0; round < kRounds && !stalled; ++round) {
          round_start.arrive_and_wait();
          for (int i = 0; i < kPerRound; ++i, ++n) {
            queue.push([&, t, n] {
              if (!drainer.get_executor().running_in_this_thread()) off_drainer = true;
              if (last_seen[t] != n - 1) out_of_order = true;
              last_seen[t] = n;
              ran.fetch_add(1);
            });
          }
          const int expected = (round + 1) * kThreads * kPerRound;
          const auto deadline = std::chrono::steady_clock::now() + 2s;
          while (ran.load() < expected) {
            if (std::chrono::steady_clock::now() > deadline) {
              stalled = true;
              break;
            }
            std::this_thread::yield();
          }
        }
        round_start.arrive_and_drop();
      });
    }
    for (auto& p : pushers) p.join();
  }
  drainer.join();
  EXPECT_FALSE(stalled) << "a round's resumptions were left in the queue";
  EXPECT_EQ(ran.load(), kThreads * kRounds * kPerRound);
  EXPECT_FALSE(off_drainer);
  EXPECT_FALSE(out_of_order);
}
