// The single-server refresh: what it stores and answers for each outcome of
// its two queries.
#include <gtest/gtest.h>

#include "platform/json/writer.hpp"
#include "refresh_support.hpp"
#include "service/servers/refresh.hpp"
#include "tools/a2s-sim/simulator.hpp"

using namespace refresh_test;
using morvane::query::InfoReply;
using morvane::query::Mod;
using morvane::query::Rule;
using morvane::service::refresh;

namespace {

// Builds the reply a successful info query gives in the first test; its keywords hold "lqs4" and
// "07:30", which the test expects stored as queue 4 and time "07:30", and the map "Enoch" is
// expected back lower-cased as "enoch".
InfoReply reply_named(std::string name) {
  InfoReply r;
  r.name = std::move(name);
  r.map = "Enoch";
  r.players = 5;
  r.max_players = 50;
  r.keywords = "no3rd,lqs4,etm2.0,entm3.0,07:30";
  r.ping = 33;
  return r;
}

// A missing outcome records a failure but still yields an empty string, so the caller's own
// comparison goes on and reports the mismatch too.
std::string answer_text(const morvane::service::CommandOutcome& o) {
  EXPECT_TRUE(o.has_value());
  return o ? o->text : std::string();
}

}  // namespace

TEST(Refresh, OutcomeOfBothQueriesIsStoredAndAnswered) {
  struct Case {
    const char* what;
    bool info_answers, rules_answers;
    bool offline;
    std::optional<std::vector<std::uint32_t>> mods;
  };
  // Each row sets the two outcomes and what they should leave: offline follows the info query
  // alone, and mods become {77} from the rules answer's Mod entry or else stay the {1, 2} that
  // make_server gave the old record.
  const Case cases[] = {
      {"both answer", true, true, false, std::vector<std::uint32_t>{77}},
      {"info only", true, false, false, std::vector<std::uint32_t>{1, 2}},
      {"rules only", false, true, true, std::vector<std::uint32_t>{77}},
      {"neither", false, false, true, std::vector<std::uint32_t>{1, 2}},
  };
  // The pre-increment gives the first case port 27001 and each later case the next port, so no
  // case reads a record stored by another.
  int port = 27000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Server old = make_server("10.1.0.1", static_cast<std::uint16_t>(++port), "Old name");
    store(old);
    // One fake per query kind, so that each can fail on its own.
    auto info = std::make_shared<FakeA2S>();
    info->info_reply = reply_named("New name");
    info->script(key_of(old), {{c.info_answers, 50ms}});
    auto rules = std::make_shared<FakeA2S>();
    rules->rules_reply = {Rule{"dedicated", "1"}, Mod{77, "CF"}};
    rules->script(key_of(old), {{c.rules_answers, 50ms}});
    // Takes the info query from one fake and the rules query from the other, so each fake's script
    // judges only its own query kind.
    morvane::service::RefreshQueries split{info->queries().info, rules->queries().rules};

    // The answer text must equal the stored record written with widened floats, so the answer and
    // the cache cannot differ.
    const std::string text = answer_text(run(refresh(key_of(old), split)));
    auto stored = cached(key_of(old));
    ASSERT_TRUE(stored);
    EXPECT_EQ(text, morvane::json::to_json(*stored, morvane::json::FloatForm::Widened64))
        << "the answer is the stored record";
    EXPECT_EQ(stored->offline, c.offline);
    EXPECT_EQ(stored->mods, c.mods);
    if (c.info_answers) {
      EXPECT_EQ(stored->name, "New name");
      EXPECT_EQ(stored->map, "enoch");
      EXPECT_EQ(stored->ping, 33);
      EXPECT_EQ(stored->queue, 4);
      EXPECT_EQ(stored->time, "07:30");
    } else {
      EXPECT_EQ(stored->name, "Old name");
      EXPECT_EQ(stored->map, "chernarusplus");
      // A failed info query clears players, ping and time rather than keeping the old record's 9,
      // 50 and "10:00"; name and map stay as they were.
      EXPECT_EQ(stored->players, 0);
      EXPECT_EQ(stored->ping, std::nullopt);
      EXPECT_EQ(stored->time, "");
    }
    ASSERT_EQ(info->calls().size(), 1u);
    ASSERT_EQ(rules->calls().size(), 1u);
    EXPECT_EQ(info->calls()[0].addr, key_of(old));
    // The two queries overlap: each started before the other ended.
    EXPECT_LE(info->calls()[0].start, rules->calls()[0].end);
    EXPECT_LE(rules->calls()[0].start, info->calls()[0].end);
  }
}

// An address never stored gives the text "null", sends no query of either kind and leaves nothing
// in the cache under that key.
TEST(Refresh, UnknownKeyAnswersNullAndQueriesNothing) {
  auto fake = std::make_shared<FakeA2S>();
  EXPECT_EQ(answer_text(run(refresh("10.1.1.1:27016", fake->queries()))), "null");
  EXPECT_TRUE(fake->calls().empty());
  EXPECT_FALSE(cached("10.1.1.1:27016"));
}

TEST(Refresh, AnswerHasEveryKeyInOrderAndWidenedFloats) {
  Server s = make_server("10.1.2.1", 27016, "Floats");
  s.day_factor = 0.1f;
  s.night_length = 0.1f;
  // With mods absent the expected text holds "mods":null; 0.1f printed in widened form is
  // 0.10000000149011612, the float's exact value as a double.
  s.mods.reset();
  store(s);
  auto fake = std::make_shared<FakeA2S>();  // both queries fail: the factors stay
  const std::string text = answer_text(run(refresh(key_of(s), fake->queries())));
  // The expected text fixes every key and its order; players is 0 and offline true because both
  // queries fail, while the factors set above survive.
  EXPECT_EQ(text,
            R"({"name":"Floats","host":"10.1.2.1","game_port":2302,"query_port":27016,)"
            R"("country":null,"region":null,"flags":0,"players":0,"slots":60,"queue":0,)"
            R"("map":"chernarusplus","time":"","is_1pp":false,"day_factor":0.10000000149011612,)"
            R"("day_length":null,"night_factor":0.0,"night_length":0.10000000149011612,)"
            R"("modded":false,"is_modded":false,"is_passworded":null,"mods":null,"ping":null,)"
            R"("offline":true})");
}

// Runs refresh with its default queries over real UDP against a simulator on the loopback address
// that sends compressed replies.
TEST(Refresh, ThroughRealUdpAgainstTheSimulator) {
  morvane::sim::SimServer sim;
  sim.host = "127.0.0.1";
  sim.name = "Simulated";
  sim.map = "Livonia";
  sim.players = 12;
  sim.mods = {{1559212036u, "CF"}, {2545327648u, "Dabs"}};
  sim.form = morvane::sim::ReplyForm::Compressed;
  auto started = morvane::sim::Simulator::start({sim});
  ASSERT_TRUE(started) << started.error();
  const std::string addr = (*started)->address(0);
  // The port is read after the last colon of the simulator's address, so the stored record's
  // host:port key matches that address.
  const auto colon = addr.rfind(':');

  Server old = make_server("127.0.0.1",
                           static_cast<std::uint16_t>(std::stoi(addr.substr(colon + 1))), "Old");
  old.mods.reset();
  store(old);
  const std::string text = answer_text(run(refresh(addr)));
  auto stored = cached(addr);
  ASSERT_TRUE(stored);
  EXPECT_EQ(text, morvane::json::to_json(*stored, morvane::json::FloatForm::Widened64));
  EXPECT_EQ(stored->name, "Simulated");
  EXPECT_EQ(stored->map, "livonia");
  EXPECT_EQ(stored->players, 12);
  EXPECT_FALSE(stored->offline);
  EXPECT_TRUE(stored->ping.has_value());
  EXPECT_EQ(stored->mods, (std::vector<std::uint32_t>{1559212036u, 2545327648u}));
}
