/*
 * Tests the bounded channel made by make_channel<T>(room). Sender::send is awaited and on failure
 * returns the value back as its error. Receiver::try_receive yields a value, or
 * ChannelEmpty::Empty or ChannelEmpty::Closed. Send coroutines run on a hand-driven context, so
 * after each receive frees room, settle() shows exactly how far the suspended senders got. The
 * channel closes only when every Sender copy is gone, and values still queued can be received
 * after that.
 */
#include "platform/runtime/channel.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <optional>
#include <vector>

using namespace morvane::rt;

namespace {

// A single-threaded context driven by hand, so each step of a test runs
// exactly the handlers that are ready and nothing else.
struct Driver {
  boost::asio::io_context ctx;
  void start(awaitable<void> task) {
    boost::asio::co_spawn(ctx, std::move(task), boost::asio::detached);
  }
  void settle() {
    // After a poll runs out of work the context is stopped, and later polls return at once until
    // restart() is called.
    ctx.restart();
    // poll() runs only handlers that are ready and never blocks, so a send waiting for room stays
    // suspended.
    ctx.poll();
  }
};

// Takes the Sender by value: the coroutine's own copy keeps the channel open until the coroutine
// finishes.
awaitable<void> send_all(Sender<int> tx, std::vector<int> values, int* sent,
                         std::vector<int>* refused) {
  for (int v : values) {
    auto r = co_await tx.send(v);
    if (r) {
      ++*sent;
    } else {
      // On refusal, the error holds the value that was not delivered.
      refused->push_back(r.error());
    }
  }
}

}  // namespace

TEST(Channel, SendWaitsForRoomAndValuesComeOutInOrder) {
  Driver d;
  auto [tx, rx] = make_channel<int>(2);
  int sent = 0;
  std::vector<int> refused;
  d.start(send_all(tx, {1, 2, 3, 4}, &sent, &refused));
  // Only the coroutine's copy remains, so the channel closes once all four sends are done.
  tx.release();
  d.settle();
  // Values 1 and 2 fill the room of 2, and the send of 3 suspends.
  EXPECT_EQ(sent, 2) << "the third send must wait while two values are queued";

  // Taking one value frees a slot, and the next settle() lets the suspended send of 3 complete.
  EXPECT_EQ(rx.try_receive().value(), 1);
  d.settle();
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(rx.try_receive().value(), 2);
  d.settle();
  EXPECT_EQ(sent, 4);
  EXPECT_EQ(rx.try_receive().value(), 3);
  EXPECT_EQ(rx.try_receive().value(), 4);
  // The sending coroutine has ended and released its copy, so an empty channel now reads Closed
  // rather than Empty.
  EXPECT_EQ(rx.try_receive().error(), ChannelEmpty::Closed);
  EXPECT_TRUE(refused.empty());
}

TEST(Channel, WaitingSendersAreAdmittedInTheOrderTheyWaited) {
  Driver d;
  auto [tx, rx] = make_channel<int>(1);
  int sent_a = 0, sent_b = 0;
  std::vector<int> refused;
  d.start(send_all(tx, {10, 11}, &sent_a, &refused));  // 10 queued, 11 waits
  d.settle();
  d.start(send_all(tx, {20}, &sent_b, &refused));  // waits behind 11
  tx.release();
  d.settle();
  std::vector<int> out;
  for (int i = 0; i < 3; ++i) {
    out.push_back(rx.try_receive().value());
    d.settle();
  }
  // Value 11 waited first, so it is admitted before 20 even though both were waiting.
  EXPECT_EQ(out, (std::vector<int>{10, 11, 20}));
  EXPECT_EQ(rx.try_receive().error(), ChannelEmpty::Closed);
}

TEST(Channel, SendToReleasedReceiverHandsTheValueBack) {
  Driver d;
  // A move-only payload shows that a refused value comes back intact through the error.
  auto [tx, rx] = make_channel<std::unique_ptr<int>>(1);
  std::vector<int> handed_back;
  auto sender = [&](Sender<std::unique_ptr<int>> s, int v) -> awaitable<void> {
    auto r = co_await s.send(std::make_unique<int>(v));
    if (!r) handed_back.push_back(*r.error());
  };
  d.start(sender(tx, 1));  // queued
  d.start(sender(tx, 2));  // waits for room
  d.settle();
  EXPECT_TRUE(handed_back.empty());

  rx.release();  // discards 1, fails the waiting send of 2
  d.settle();
  d.start(sender(tx, 3));  // fails at once
  d.settle();
  // Value 1 was queued and is discarded with the receiver, so only the waiting send (2) and the
  // later send (3) are handed back.
  EXPECT_EQ(handed_back, (std::vector<int>{2, 3}));
}

TEST(Channel, TakeTellsEmptyFromClosedOnceEverySenderIsReleased) {
  Driver d;
  auto [tx, rx] = make_channel<int>(4);
  Sender<int> copy = tx;
  // Senders are alive and nothing is queued, so the result is Empty, not Closed.
  EXPECT_EQ(rx.try_receive().error(), ChannelEmpty::Empty);

  int sent = 0;
  std::vector<int> refused;
  d.start(send_all(copy, {7}, &sent, &refused));
  copy.release();
  d.settle();
  tx.release();  // the coroutine's own copy has ended too: no sender is left
  EXPECT_EQ(rx.try_receive().value(), 7) << "a queued value outlives the senders";
  EXPECT_EQ(rx.try_receive().error(), ChannelEmpty::Closed);
}

TEST(Channel, StaysOpenWhileAnyCopyOfTheSenderLives) {
  auto [tx, rx] = make_channel<int>(1);
  std::optional<Sender<int>> a(tx), b(tx);
  tx.release();
  a.reset();
  // b still holds a copy, so the channel stays open.
  EXPECT_EQ(rx.try_receive().error(), ChannelEmpty::Empty);
  Sender<int> moved = std::move(*b);
  // Resetting the moved-from b does not close the channel; only moved keeps it alive.
  b.reset();
  EXPECT_EQ(rx.try_receive().error(), ChannelEmpty::Empty);
  moved.release();
  EXPECT_EQ(rx.try_receive().error(), ChannelEmpty::Closed);
}
