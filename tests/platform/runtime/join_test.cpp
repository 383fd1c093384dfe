/*
 * Tests join and in_strand. Three branches run under join inside a strand on a four-thread pool: a
 * producer, a consumer polling a room-1 channel, and a ticker. Shared::step flags any two branches
 * running at once, and join must not return until all three have ended.
 */
#include "platform/runtime/join.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <string>
#include <vector>

#include "platform/runtime/channel.hpp"

using namespace morvane::rt;
using namespace std::chrono_literals;

namespace {

// Posting to its own executor and awaiting that post lets other ready handlers run before this
// coroutine resumes.
awaitable<void> yield_now() {
  co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
}

struct Shared {
  std::atomic<int> active{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::string> log;  // touched only inside branches, never together

  void step(const std::string& who) {
    // fetch_add returns the previous count; a nonzero value means another branch was inside
    // step().
    if (active.fetch_add(1) != 0) overlapped = true;
    log.push_back(who);
    std::this_thread::sleep_for(1ms);  // widen the window for an overlap
    active.fetch_sub(1);
  }
};

// Hands values to the consumer through a channel of room 1, so that the two
// branches must take turns to make progress.
awaitable<void> producer(Shared& s, Sender<int> tx) {
  for (int i = 0; i < 20; ++i) {
    s.step("p");
    co_await tx.send(i);
  }
}

awaitable<void> consumer(Shared& s, Receiver<int> rx, int* total) {
  for (;;) {
    auto v = rx.try_receive();
    // The channel reads Closed only after the producer has returned and its moved-in Sender is
    // gone.
    if (!v && v.error() == ChannelEmpty::Closed) co_return;
    if (v) {
      s.step("c");
      *total += *v;
    }
    // Without this suspension, a consumer finding Empty would loop forever in the strand and the
    // producer could never run.
    co_await yield_now();
  }
}

awaitable<void> ticker(Shared& s, bool* finished) {
  for (int i = 0; i < 30; ++i) {
    s.step("t");
    co_await yield_now();
  }
  *finished = true;
}

}  // namespace

TEST(Join, BranchesTakeTurnsInOneStrandAndTheJoinWaitsForAll) {
  boost::asio::thread_pool pool(4);
  Shared s;
  int total = 0;
  bool finished = false;
  auto level = [&]() -> awaitable<void> {
    auto [tx, rx] = make_channel<int>(1);
    co_await join(producer(s, std::move(tx)), consumer(s, std::move(rx), &total),
                  ticker(s, &finished));
    // Every branch has ended here.
    EXPECT_TRUE(finished);
    // The producer sends 0 through 19, which sum to 190.
    EXPECT_EQ(total, 190);
  };
  auto f = boost::asio::co_spawn(pool, in_strand(level()), boost::asio::use_future);
  ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
  f.get();
  EXPECT_FALSE(s.overlapped) << "two branches ran at the same time";
  // The ticker steps 30 times, and the consumer steps once per value, 20 times.
  EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "t"), 30);
  EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "c"), 20);
}
