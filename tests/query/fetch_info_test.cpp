/*
 * Tests the blocking `fetch_info` and the coroutine `query_info` against a local `A2SResponder`.
 * The responder answers each request with the next `Script` in its list, or with nothing once the
 * list runs out, and it records every datagram it receives. The tests check three things: how the
 * client answers a challenge, which replies lead to an absent result and after how many requests,
 * and how the elapsed time becomes the 16-bit `ping`.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>

#include "query/info.hpp"
#include "tests/support/a2s_responder.hpp"

using namespace morvane;
using namespace morvane::query;
using namespace morvane::support;
using namespace std::chrono_literals;

namespace {

// Layout after the four strings: the 16-bit app id, then players 10, max 60, bots 0, type 'd',
// environment 'w', visibility 1 and vac 0. After the version, EDF 0x80 announces the 16-bit port
// 2402 that the test reads back.
Bytes info_payload(std::string_view name) {
  Bytes d{'I', 17};
  put_cstring(d, name);
  put_cstring(d, "enoch");
  put_cstring(d, "dayz");
  put_cstring(d, "DayZ");
  put_u16(d, 0x5FAC);
  d.insert(d.end(), {10, 60, 0, 'd', 'w', 1, 0});
  put_cstring(d, "1.25");
  put_u8(d, 0x80);
  put_u16(d, 2402);
  return d;
}

Bytes request_bytes(std::span<const std::uint8_t> challenge = {}) {
  // The explicit length 25 (4 + 1 + 19 + 1) keeps the trailing zero byte, which the string_view
  // would otherwise cut off at the literal's end.
  std::string_view base("\xFF\xFF\xFF\xFFTSource Engine Query\0", 25);
  Bytes r(base.begin(), base.end());
  for (std::uint8_t b : challenge) r.push_back(b);
  return r;
}

// The coroutine is spawned on the worker pool, and `get()` blocks the test thread until it yields
// a reply or nullopt.
std::optional<InfoReply> run_query_info(std::string addr) {
  return boost::asio::co_spawn(rt::workers(), query_info(std::move(addr)), boost::asio::use_future)
      .get();
}

}  // namespace

TEST(FetchInfo, AnswersAChallengeExactlyOnceWithTheBytesReceived) {
  // The challenge bytes 00, FF, 7F and 80 would be lost or altered if handled as text or
  // sign-extended, so the resend must carry them unchanged.
  const Bytes challenge{0x00, 0xFF, 0x7F, 0x80};
  A2SResponder server(
      std::vector<Script>{{single_reply(challenge_payload('A', {0x00, 0xFF, 0x7F, 0x80}))},
                          {single_reply(info_payload("after challenge"))}});
  auto info = fetch_info(server.address());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "after challenge");
  EXPECT_EQ(info->port, 2402);
  EXPECT_TRUE(info->ping);
  EXPECT_EQ(server.requests(), (std::vector<Datagram>{request_bytes(), request_bytes(challenge)}));
}

TEST(FetchInfo, AbsentResults) {
  const Datagram challenge = single_reply(challenge_payload('A', {1, 2, 3, 4}));
  struct Case {
    const char* what;
    std::vector<Script> scripts;
    std::size_t requests;
  };
  // The request count shows where the client stopped. A second challenge is not answered again,
  // and the failures of the first reply end the query after one request.
  const Case cases[] = {
      {"a second challenge", {{challenge}, {challenge}}, 2},
      {"a challenge with only 2 bytes", {{single_reply(Bytes{'A', 1, 2})}}, 1},
      {"an empty reply", {{single_reply({})}}, 1},
      {"a transport error", {{Datagram{1, 2, 3}}}, 1},
      {"a bad server type",
       {{single_reply(Bytes{'I', 17, 0, 0, 0, 0, 1, 2, 3, 4, 5, 'x', 'w'})}},
       1},
      {"no answer to the resend", {{challenge}}, 2},
      {"no answer at all", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    A2SResponder server(c.scripts);
    // The short 300 ms time-out keeps the two silent cases quick.
    EXPECT_FALSE(fetch_info(server.address(), 300ms));
    EXPECT_EQ(server.requests().size(), c.requests);
  }
}

TEST(FetchInfo, PingCoversTheFirstReplyButNotTheChallengeResend) {
  // The delay on the first reply must show up in the ping. In the second responder, only the reply
  // to the resend is slow, and a ping under 1500 shows that the wait for it is not counted.
  A2SResponder slow_first(std::vector<Script>{{delayed(single_reply(info_payload("x")), 250ms)}});
  auto info = fetch_info(slow_first.address());
  ASSERT_TRUE(info);
  EXPECT_GE(*info->ping, 250);

  A2SResponder slow_second(std::vector<Script>{{single_reply(challenge_payload('A', {9, 9, 9, 9}))},
                                               {delayed(single_reply(info_payload("y")), 1500ms)}});
  info = fetch_info(slow_second.address());
  ASSERT_TRUE(info);
  EXPECT_LT(*info->ping, 1500);
}

TEST(FetchInfo, PingArithmetic) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  struct Case {
    std::chrono::nanoseconds elapsed;
    std::uint16_t ping;
  };
  // The elapsed time is truncated to whole milliseconds and then keeps only its low 16 bits. For
  // example, 70000 s is 70,000,000 ms, and 70,000,000 mod 65536 = 7552.
  const Case cases[] = {
      {microseconds(1234900), 1234},  // the rest of a millisecond is dropped
      {microseconds(999), 0},
      {milliseconds(65535), 65535},
      {milliseconds(65536), 0},  // wraps to the low 16 bits
      {milliseconds(65537) + microseconds(500), 1},
      {std::chrono::seconds(70000), static_cast<std::uint16_t>(70000000 % 65536)},
  };
  for (const auto& c : cases) EXPECT_EQ(ping_from_elapsed(c.elapsed), c.ping) << c.elapsed.count();
}

TEST(QueryInfo, RunsOnTheBlockingPoolAndYieldsTheReplyOrNothing) {
  A2SResponder server(std::vector<Script>{{single_reply(info_payload("pooled"))}});
  auto info = run_query_info(server.address());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "pooled");
  EXPECT_TRUE(info->ping);

  A2SResponder broken(std::vector<Script>{{single_reply(Bytes{'I'})}});
  EXPECT_FALSE(run_query_info(broken.address()));
  // A string that does not parse as an address gives nullopt without any responder being involved.
  EXPECT_FALSE(run_query_info("not an address"));
}
