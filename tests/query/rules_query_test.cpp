// query_rules end to end over loopback UDP against the scripted responder.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>

#include "platform/runtime/runtime.hpp"
#include "query/rules.hpp"
#include "query/server_update.hpp"
#include "tests/query/rules_fixture.hpp"
#include "tests/support/a2s_responder.hpp"

namespace morvane::query {
namespace {

using support::A2SResponder;
using support::Datagram;
using support::Script;

// Runs query_rules as a task on the worker pool and waits for it, bounded
// well beyond the socket time-outs.
std::optional<std::vector<RuleEntry>> run_query(const std::string& addr) {
  // The task runs on the worker pool, and the future lets the test thread wait for it.
  auto future = boost::asio::co_spawn(rt::workers(), query_rules(addr), boost::asio::use_future);
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "query_rules did not finish";
    std::abort();  // the task still refers to the responder; nothing sane to return
  }
  return future.get();
}

// The second request is the 0xFF header, type byte 0x56 and the four challenge bytes exactly as
// the server sent them.
Datagram second_request(std::array<std::uint8_t, 4> challenge) {
  return {0xFF, 0xFF, 0xFF, 0xFF, 0x56, challenge[0], challenge[1], challenge[2], challenge[3]};
}

Script split_script(const fixture::Bytes& payload, bool reorder) {
  auto packets = support::split_reply(payload, 0x1234, 500);
  // Reversing every packet after the first means the result only matches if reassembly does not
  // depend on arrival order.
  if (reorder) std::reverse(packets.begin() + 1, packets.end());  // later packets arrive backwards
  return Script(packets.begin(), packets.end());
}

TEST(QueryRules, ChallengeThenSplitReplyWithTheModList) {
  // Bytes 00, FF and 01 in the challenge check that it is echoed byte for byte, with no escaping
  // or cut at a zero.
  const std::array<std::uint8_t, 4> challenge{0x00, 0xFF, 0x01, 0x7F};
  const auto reply = fixture::dayz_reply();
  A2SResponder server({{support::single_reply(support::challenge_payload('A', challenge))},
                       split_script(reply, true)});
  auto rules = run_query(server.address());
  ASSERT_TRUE(rules);
  // The split and reordered transport must give the same entries as decoding the whole payload in
  // one piece.
  EXPECT_EQ(*rules, *decode_rules_reply(reply));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], Datagram(std::begin(kRulesRequest), std::end(kRulesRequest)));
  EXPECT_EQ(requests[1], second_request(challenge));

  // `apply_mods` must produce the mod ids in the fixture's order, so the full 44-mod blob survives
  // reassembly.
  Server s;
  apply_mods(s, rules);
  ASSERT_TRUE(s.mods);
  std::vector<std::uint32_t> ids;
  for (const Mod& m : fixture::dayz_mods()) ids.push_back(m.id);
  EXPECT_EQ(*s.mods, ids);
}

TEST(QueryRules, ChallengeOfTypeEAndCompressedReply) {
  // A challenge carried in an 'E'-typed reply is still answered with the same second request.
  const std::array<std::uint8_t, 4> challenge{9, 8, 7, 6};
  const auto reply = fixture::dayz_reply();
  auto packets = support::compressed_split_reply(reply, 0x51, 400);
  A2SResponder server({{support::single_reply(support::challenge_payload('E', challenge))},
                       Script(packets.begin(), packets.end())});
  auto rules = run_query(server.address());
  ASSERT_TRUE(rules);
  EXPECT_EQ(*rules, *decode_rules_reply(reply));
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1], second_request(challenge));
}

TEST(QueryRules, FailuresGiveAnAbsentResult) {
  const fixture::Bytes challenge = support::challenge_payload('A', {1, 2, 3, 4});
  // Dropping 3 bytes cuts inside the last mod name. The whole reply then fails, even though the
  // "dedicated" rule is complete.
  fixture::Bytes cut_blob = fixture::mod_blob({0, 0, 0, 0}, {{5, "complete"}, {6, "cut short"}});
  cut_blob.resize(cut_blob.size() - 3);
  const auto cut_reply = fixture::rules_reply(
      {{{1, 1}, fixture::escape(cut_blob)}, {fixture::bytes("dedicated"), fixture::bytes("1")}});
  struct Case {
    const char* what;
    std::vector<Script> scripts;
    std::size_t requests;
  };
  // Failures in the first reply stop the query after one request, and failures in the second reply
  // stop it after two.
  const Case cases[] = {
      {"first reply of another type", {{support::single_reply(fixture::bytes("I\1\2\3\4"))}}, 1},
      {"first reply too short", {{support::single_reply(fixture::bytes("A\1\2\3"))}}, 1},
      {"empty first reply", {{support::single_reply({})}}, 1},
      {"second reply of another type",
       {{support::single_reply(challenge)},
        {support::single_reply(fixture::bytes(std::string("I\0\0", 3)))}},
       2},
      {"second reply without a count",
       {{support::single_reply(challenge)}, {support::single_reply(fixture::bytes("E\1"))}},
       2},
      {"mod name cut short",
       {{support::single_reply(challenge)}, {support::single_reply(cut_reply)}},
       2},
  };
  for (const auto& c : cases) {
    A2SResponder server(c.scripts);
    EXPECT_FALSE(run_query(server.address())) << c.what;
    EXPECT_EQ(server.requests().size(), c.requests) << c.what;
  }
}

TEST(QueryRules, SecondReplyWithCountZeroIsAnEmptyList) {
  A2SResponder server({{support::single_reply(support::challenge_payload('A', {1, 2, 3, 4}))},
                       {support::single_reply(fixture::bytes(std::string("E\0\0k\0v\0", 7)))}});
  auto rules = run_query(server.address());
  ASSERT_TRUE(rules);
  EXPECT_TRUE(rules->empty());
}

}  // namespace
}  // namespace morvane::query
