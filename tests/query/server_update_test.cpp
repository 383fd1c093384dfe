// Folding info and rules results into a Server record.
#include <gtest/gtest.h>

#include "query/lowercase.hpp"
#include "query/server_update.hpp"

namespace morvane::query {
namespace {

// A record whose fields set here hold values apply_info would not produce for reply(). Comparing
// whole records after an apply therefore shows exactly which of those fields changed.
Server directory_record() {
  Server s;
  s.name = "Old name";
  s.host = "10.0.0.7";
  s.game_port = 2302;
  s.query_port = 27016;
  s.country = "DE";
  s.region = "Europe";
  s.flags = 2;
  s.players = 40;
  s.slots = 60;
  s.queue = 3;
  s.map = "chernarusplus";
  s.time = "12:00";
  s.is_1pp = true;
  s.day_factor = 4.0f;
  s.day_length = 3.5f;
  s.night_factor = 8.0f;
  s.night_length = 0.5f;
  s.modded = true;
  s.is_modded = false;  // the directory may send the two differently
  s.is_passworded = true;
  s.mods = std::vector<std::uint32_t>{1559212036, 1564026768};
  s.ping = 35;
  s.offline = false;
  return s;
}

// The keywords hold no3rd, lqs2, etm6, entm24, mod and a final 07:15, and the first tag, battleye,
// is ignored. The present-reply test expects these in is_1pp, queue, day_factor, night_factor,
// is_modded and time. visibility false is expected to give is_passworded false.
InfoReply reply() {
  InfoReply r;
  r.name = "New name";
  r.map = "MyMap";
  r.players = 12;
  r.max_players = 50;
  r.visibility = false;
  r.keywords = "battleye,no3rd,lqs2,etm6.000000,entm24.000000,mod,07:15";
  r.ping = 48;
  return r;
}

// With no reply, only the live fields change: players, queue and ping are cleared, time is emptied
// and offline is set. Name, map, ports, mods and the tag fields keep the directory's values.
TEST(ApplyInfo, AbsentReplyMarksOfflineAndKeepsTheRest) {
  Server s = directory_record();
  apply_info(s, std::nullopt);
  Server expected = directory_record();
  expected.players = 0;
  expected.queue = 0;
  expected.time = "";
  expected.ping.reset();
  expected.offline = true;
  EXPECT_EQ(s, expected);
}

// Traced from reply(): MyMap lowercases to mymap, max_players 50 goes to slots, lqs2 gives queue
// 2, and etm6.000000 and entm24.000000 give factors 6 and 24. day_length and night_length are
// untouched, and offline is cleared although it was set beforehand.
TEST(ApplyInfo, PresentReplySetsReplyAndTagFieldsOnly) {
  Server s = directory_record();
  s.offline = true;
  apply_info(s, reply());
  Server expected = directory_record();
  expected.name = "New name";
  expected.map = "mymap";
  expected.players = 12;
  expected.slots = 50;
  expected.queue = 2;
  expected.time = "07:15";
  expected.is_1pp = true;
  expected.day_factor = 6.0f;
  expected.night_factor = 24.0f;
  expected.modded = true;
  expected.is_modded = true;
  expected.is_passworded = false;
  expected.ping = 48;
  expected.offline = false;
  EXPECT_EQ(s, expected);  // game_port kept: the reply has no extra-data port
}

// Without keywords, every tag-derived field, modded included, falls back to its empty value rather
// than keeping the directory's. A present port replaces game_port, visibility true sets
// is_passworded, and an absent ping stays absent.
TEST(ApplyInfo, NoKeywordsResetsTagFieldsAndPortReplaces) {
  Server s = directory_record();
  InfoReply r = reply();
  r.keywords.reset();
  r.port = 2402;
  r.visibility = true;
  r.ping.reset();
  apply_info(s, r);
  EXPECT_FALSE(s.is_1pp);
  EXPECT_FALSE(s.modded);
  EXPECT_FALSE(s.is_modded);
  EXPECT_EQ(s.queue, 0);
  EXPECT_EQ(s.day_factor, 0.0f);
  EXPECT_EQ(s.night_factor, 0.0f);
  EXPECT_EQ(s.time, "");
  EXPECT_EQ(s.game_port, 2402);
  EXPECT_EQ(s.is_passworded, true);
  EXPECT_EQ(s.ping, std::nullopt);
}

TEST(ApplyInfo, MapLowerCaseIsFullUnicode) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"MyMap", "mymap"},
      {"ChernarusPlus", "chernarusplus"},
      {"\xC3\x84NDERUNG", "\xC3\xA4nderung"},   // Ä
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},  // İ expands to i + U+0307
      {"bad\xFF"
       "byte",
       "bad\xEF\xBF\xBD"
       "byte"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_lower_full(in), out) << in;
  // ΟΔΟΣ ΣΑ: the sigma that ends a word becomes ς, the one inside a word σ.
  EXPECT_EQ(to_lower_full("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91"),
            "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83\xCE\xB1");
  // A default Server shows that apply_info lowercases map with the same full rules, including the
  // word-final sigma.
  Server s;
  InfoReply r = reply();
  r.map = "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3";
  apply_info(s, r);
  EXPECT_EQ(s.map, "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");
}

// Only Mod entries are kept, in order, and Rule entries are skipped. nullopt leaves mods as they
// were, and a list with no Mod entries sets an empty list rather than clearing it.
TEST(ApplyMods, PresentReplacesAbsentKeeps) {
  Server s = directory_record();
  apply_mods(
      s, std::vector<RuleEntry>{Rule{"dedicated", "1"}, Mod{7, "a"}, Rule{"x", "y"}, Mod{3, "b"}});
  EXPECT_EQ(s.mods, (std::vector<std::uint32_t>{7, 3}));

  apply_mods(s, std::nullopt);
  EXPECT_EQ(s.mods, (std::vector<std::uint32_t>{7, 3}));

  apply_mods(s, std::vector<RuleEntry>{Rule{"dedicated", "1"}});
  ASSERT_TRUE(s.mods.has_value());  // present and empty, not absent
  EXPECT_TRUE(s.mods->empty());

  Server none;
  apply_mods(none, std::nullopt);
  EXPECT_FALSE(none.mods.has_value());
}

}  // namespace
}  // namespace morvane::query
