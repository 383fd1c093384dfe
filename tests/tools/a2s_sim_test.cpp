// The simulator checked against the program's own A2S client: every reply
// form and behaviour it serves must read back as the server it describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <variant>

#include "query/info.hpp"
#include "query/rules.hpp"
#include "tools/a2s-sim/replies.hpp"
#include "tools/a2s-sim/simulator.hpp"
#include "tools/a2s-sim/world_file.hpp"
#include "tools/world/world.hpp"

using namespace morvane;
using namespace std::chrono_literals;
using sim::Behaviour;
using sim::ReplyForm;
using sim::SimServer;

namespace {

// Builds a server description with fixed, recognisable values that the tests compare with what the
// client reads back. The caller gives the name so that each case can be told apart.
SimServer base_server(std::string name) {
  SimServer s;
  s.host = "127.0.0.1";
  s.name = std::move(name);
  s.map = "ChernarusPlus";
  s.game_port = 2402;
  s.players = 17;
  s.slots = 60;
  s.queue = 3;
  s.first_person = true;
  s.day_factor = 4.0f;
  s.night_factor = 8.0f;
  // 18 * 60 + 45 = 1125 minutes, the in-game time 18:45.
  s.time_minutes = 18 * 60 + 45;
  s.rules = {{"dedicated", "1"}, {"island", "chernarusplus"}};
  // Ids whose bytes hold 00, 01 and FF, so that the chunk values need escapes.
  s.mods = {
      {0x0001FF00u, "Community Framework"}, {1559212036u, "Ñame with ümlauts"}, {0x01010101u, ""}};
  return s;
}

// Ids step by 7919 from 1,500,000,000, so the n mods get distinct ids. For example, i = 2 gives
// 1,500,015,838.
std::vector<sim::SimMod> many_mods(std::size_t n) {
  std::vector<sim::SimMod> mods;
  for (std::size_t i = 0; i < n; ++i)
    mods.push_back({static_cast<std::uint32_t>(1'500'000'000u + i * 7919u),
                    "Mod number " + std::to_string(i)});
  return mods;
}

// Keeps only the Mod alternatives of the entry list, in their order.
std::vector<query::Mod> mods_of(const std::vector<query::RuleEntry>& entries) {
  std::vector<query::Mod> out;
  for (const auto& e : entries)
    if (const auto* m = std::get_if<query::Mod>(&e)) out.push_back(*m);
  return out;
}

// Keeps only the Rule alternatives of the entry list, in their order.
std::vector<query::Rule> rules_of(const std::vector<query::RuleEntry>& entries) {
  std::vector<query::Rule> out;
  for (const auto& e : entries)
    if (const auto* r = std::get_if<query::Rule>(&e)) out.push_back(*r);
  return out;
}

}  // namespace

// Starts one simulator with one server per case. It then checks that each server's info and rules
// read back as described, and how many requests each reply form took.
TEST(A2SSimulator, EveryReplyFormReadsBackThroughTheClient) {
  struct Case {
    const char* what;
    ReplyForm form;
    bool info_challenge;
    std::size_t mod_count;  // 0: the three escaped mods of base_server
    std::size_t chunk;
  };
  // Each case sets the reply form, whether info needs a challenge, the mod list and the chunk size
  // that becomes split_chunk.
  const Case cases[] = {
      {"single replies, info challenge", ReplyForm::Auto, true, 0, 1248},
      {"single replies, no info challenge", ReplyForm::Auto, false, 0, 1248},
      {"a mod list too large for one datagram", ReplyForm::Auto, true, 90, 1248},
      {"split even when small", ReplyForm::Split, true, 0, 200},
      {"bzip2-compressed split", ReplyForm::Compressed, true, 90, 500},
      {"bzip2-compressed, one packet", ReplyForm::Compressed, false, 0, 1248},
  };
  std::vector<SimServer> servers;
  for (const auto& c : cases) {
    SimServer s = base_server(c.what);
    s.form = c.form;
    s.info_challenge = c.info_challenge;
    s.split_chunk = c.chunk;
    if (c.mod_count) s.mods = many_mods(c.mod_count);
    // servers keeps the same order as cases, so index i names both the case and the simulator's
    // i-th server.
    servers.push_back(s);
  }
  auto started = sim::Simulator::start(servers);
  ASSERT_TRUE(started) << started.error();
  auto& simulator = **started;

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const SimServer& want = servers[i];
    // address(i) is the endpoint of the i-th server passed to start.
    const std::string addr = simulator.address(i);

    auto info = query::fetch_info(addr, 2000ms);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, want.name);
    EXPECT_EQ(info->map, want.map);
    EXPECT_EQ(info->players, want.players);
    EXPECT_EQ(info->max_players, want.slots);
    EXPECT_EQ(info->port, want.game_port);
    EXPECT_TRUE(info->ping.has_value());
    ASSERT_TRUE(info->keywords.has_value());
    // These fragments follow from base_server's values: first person and no3rd, queue 3 and lqs3,
    // day factor 4 and etm4.000000, night factor 8 and entm8.000000.
    EXPECT_TRUE(info->keywords->starts_with("battleye,no3rd,"));
    EXPECT_NE(info->keywords->find(",lqs3,"), std::string::npos);
    EXPECT_NE(info->keywords->find(",mod,etm4.000000,entm8.000000,"), std::string::npos);
    // With an info challenge the exchange takes two requests, one unchallenged and one that
    // carries the challenge. Without it, one request is enough.
    EXPECT_EQ(simulator.info_requests(i), want.info_challenge ? 2u : 1u);

    auto rules = query::fetch_rules(addr);
    ASSERT_TRUE(rules.has_value()) << query::fmt_a2s_error(rules.error());
    const auto mods = mods_of(*rules);
    ASSERT_EQ(mods.size(), want.mods.size());
    for (std::size_t m = 0; m < mods.size(); ++m) {
      EXPECT_EQ(mods[m].id, want.mods[m].id) << "mod " << m;
      EXPECT_EQ(mods[m].name, want.mods[m].name) << "mod " << m;
    }
    const auto plain = rules_of(*rules);
    // Only the two entries of want.rules may come back as plain rules. Every mod entry must decode
    // as a Mod.
    ASSERT_EQ(plain.size(), want.rules.size()) << "chunk rules must not show as rules";
    // plain[1] is the second rule that base_server gives, so the order of the rules must survive
    // as well.
    EXPECT_EQ(plain[1].key, "island");
    // Rules take two requests in every case here: one to get the challenge and one that carries
    // it.
    EXPECT_EQ(simulator.rules_requests(i), 2u);
  }
}

// Each behaviour gets its own server. The order of the checks on the late server matters, because
// its first request is the one it ignores.
TEST(A2SSimulator, BehavioursAsTheClientSeesThem) {
  SimServer silent = base_server("silent");
  silent.behaviour = Behaviour::Silent;
  SimServer late = base_server("late");
  late.behaviour = Behaviour::Late;
  // ignore_first = 1 means the first request gets no reply and the second one does.
  late.ignore_first = 1;
  // Without the info challenge each fetch sends a single request, so the first fetch below is
  // exactly the ignored one.
  late.info_challenge = false;
  SimServer slow = base_server("slow");
  slow.behaviour = Behaviour::Slow;
  slow.delay = 150ms;
  slow.info_challenge = false;
  SimServer info_only = base_server("info only");
  info_only.answers_rules = false;

  auto started = sim::Simulator::start({silent, late, slow, info_only});
  ASSERT_TRUE(started) << started.error();
  auto& simulator = **started;

  EXPECT_FALSE(query::fetch_info(simulator.address(0), 300ms).has_value());
  EXPECT_EQ(simulator.requests(0), 1u) << "a silent server still receives the request";

  EXPECT_FALSE(query::fetch_info(simulator.address(1), 300ms).has_value())
      << "the first request is ignored";
  // This second fetch sends the second request, which the server answers.
  auto second = query::fetch_info(simulator.address(1), 2000ms);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->name, "late");

  auto delayed = query::fetch_info(simulator.address(2), 2000ms);
  ASSERT_TRUE(delayed.has_value());
  // The measured ping includes the simulator's 150 ms reply delay.
  EXPECT_GE(*delayed->ping, 150);

  // A server that does not answer rules still answers info.
  EXPECT_TRUE(query::fetch_info(simulator.address(3), 2000ms).has_value());
}

// keywords(s, minutes) ends the tag list with the time as HH:MM, wrapping past midnight. For
// example, 24 * 60 + 5 = 1445 minutes gives 00:05.
TEST(A2SSimulator, InGameTimeIsTheLastKeywordTag) {
  SimServer s = base_server("clock");
  EXPECT_TRUE(sim::keywords(s, 18 * 60 + 45).ends_with(",18:45"));
  EXPECT_TRUE(sim::keywords(s, 24 * 60 + 5).ends_with(",00:05"));
  s.keywords = "battleye,lqs0,etm2.000000,entm1.000000,07:30";
  // An explicit keyword string keeps its tags, and only its trailing time tag is replaced: 9 * 60
  // = 540 minutes gives 09:00.
  EXPECT_EQ(sim::keywords(s, 9 * 60), "battleye,lqs0,etm2.000000,entm1.000000,09:00");
  s.keywords = "no-time-here";
  // A string with no time tag comes back unchanged.
  EXPECT_EQ(sim::keywords(s, 9 * 60), "no-time-here");
}

TEST(A2SSimulator, RuleValuesAreEscapedAsDayZDoes) {
  // 01 becomes 01 01, 00 becomes 01 02 and FF becomes 01 03. Other bytes pass through, so the six
  // input bytes become nine.
  const sim::Bytes raw{0x41, 0x01, 0x42, 0x00, 0x43, 0xFF};
  EXPECT_EQ(sim::escape_value(raw),
            (sim::Bytes{0x41, 0x01, 0x01, 0x42, 0x01, 0x02, 0x43, 0x01, 0x03}));
}

// Parses one fully described server and one mostly defaulted one. It then checks that a missing
// query port and an unknown behaviour are both rejected.
TEST(A2SSimulator, ReadsTheWorldFile) {
  const char* json = R"({
    "mods": [{"id": 1559212036, "name": "CF"}],
    "servers": [
      {"host": "127.0.0.9", "query_port": 27016, "game_port": 2302, "name": "A", "map": "enoch",
       "info_map": "Enoch", "info_players": 5, "slots": 40, "keywords": "battleye,lqs2,12:10",
       "rules_mods": [1559212036, 42], "behaviour": "answers_after", "answer_after": 2,
       "challenge": false},
      {"host": "127.0.0.10", "query_port": 27017, "behaviour": "slow", "delay_ms": 700, "reply": "bzip2"}
    ]})";
  auto world = sim::parse_world(json);
  ASSERT_TRUE(world) << world.error();
  ASSERT_EQ(world->size(), 2u);
  const auto& a = (*world)[0];
  EXPECT_EQ(a.host, "127.0.0.9");
  // info_map, not map, becomes the map the simulator reports.
  EXPECT_EQ(a.map, "Enoch");
  EXPECT_EQ(a.players, 5);
  // The time comes from the last keyword tag: 12:10 is 730 minutes.
  EXPECT_EQ(a.time_minutes, 12 * 60 + 10);
  ASSERT_EQ(a.mods.size(), 2u);
  EXPECT_EQ(a.mods[0].name, "CF");
  EXPECT_EQ(a.mods[1].name, "@42") << "a mod missing from the catalogue still has a name";
  // answers_after becomes Behaviour::Late, and answer_after becomes ignore_first.
  EXPECT_EQ(a.behaviour, Behaviour::Late);
  EXPECT_EQ(a.ignore_first, 2u);
  EXPECT_FALSE(a.info_challenge);
  const auto& b = (*world)[1];
  EXPECT_EQ(b.behaviour, Behaviour::Slow);
  EXPECT_EQ(b.delay, 700ms);
  // A reply of bzip2 becomes the Compressed form.
  EXPECT_EQ(b.form, ReplyForm::Compressed);

  // A server without a query port is rejected.
  EXPECT_FALSE(sim::parse_world(R"({"servers": [{"host": "127.0.0.1"}]})"));
  EXPECT_FALSE(
      sim::parse_world(R"({"servers": [{"host": "h", "query_port": 1, "behaviour": "dance"}]})"));
}

// Round-trips a generated world through world_json and parse_world and serves the result. It then
// checks that every server answering at once reads back as the generator described it.
TEST(A2SSimulator, ServesAGeneratedWorldAsTheClientReadsIt) {
  morvane::world::WorldOptions options;
  options.servers = 150;
  options.mods = 120;
  const auto world = morvane::world::generate_world(options);
  auto servers = sim::parse_world(morvane::world::world_json(world));
  ASSERT_TRUE(servers) << servers.error();
  ASSERT_EQ(servers->size(), world.servers.size());
  // Keep the world's hosts, take free ports, and answer at once.
  std::vector<std::size_t> answering;
  for (std::size_t i = 0; i < servers->size(); ++i) {
    auto& s = (*servers)[i];
    // Port 0 has the system choose a free port for each server. Hosts are kept, which the address
    // check below relies on.
    s.query_port = 0;
    // Only servers with the Answers behaviour are queried, because the other behaviours may delay
    // or withhold replies.
    if (s.behaviour == Behaviour::Answers) answering.push_back(i);
  }
  // Without an answering server the loop below would check nothing.
  ASSERT_FALSE(answering.empty());
  auto started = sim::Simulator::start(*servers);
  ASSERT_TRUE(started) << started.error();
  auto& simulator = **started;

  for (std::size_t i : answering) {
    const auto& want = world.servers[i];
    SCOPED_TRACE(want.key());
    const std::string addr = simulator.address(i);
    EXPECT_TRUE(addr.starts_with(want.host + ":"));
    auto info = query::fetch_info(addr, 2000ms);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, want.name);
    EXPECT_EQ(info->map, want.info_map);
    EXPECT_EQ(info->players, want.info_players);
    EXPECT_EQ(info->port, want.game_port);
    ASSERT_TRUE(info->keywords.has_value());
    // The keywords come back as the world wrote them, up to the running clock.
    const auto cut = [](const std::string& k) { return k.substr(0, k.rfind(',')); };
    // cut drops the text after the last comma, which is the time tag. For example,
    // "battleye,lqs2,12:10" becomes "battleye,lqs2".
    EXPECT_EQ(cut(*info->keywords), cut(want.keywords));

    auto rules = query::fetch_rules(addr);
    ASSERT_TRUE(rules.has_value()) << query::fmt_a2s_error(rules.error());
    std::vector<std::uint32_t> ids;
    for (const auto& m : mods_of(*rules)) ids.push_back(m.id);
    // Mod ids must come back in the order of the world's rules_mods.
    EXPECT_EQ(ids, want.rules_mods);
  }
}
