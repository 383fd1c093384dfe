// Decoding of A2S_RULES replies: value escapes, chunk rules, the mod list
// blob and its name filter, and a realistic DayZ reply.
#include <gtest/gtest.h>

#include "platform/text/utf8.hpp"
#include "query/byte_reader.hpp"
#include "query/mod_blob.hpp"
#include "query/rules.hpp"
#include "tests/query/rules_fixture.hpp"

namespace morvane::query {
namespace {

using fixture::Bytes;
using fixture::RawRule;

std::vector<Mod> mods_of(const std::vector<RuleEntry>& entries) {
  std::vector<Mod> out;
  for (const auto& e : entries) {
    if (auto* m = std::get_if<Mod>(&e)) out.push_back(*m);
  }
  return out;
}

std::vector<Rule> rules_of(const std::vector<RuleEntry>& entries) {
  std::vector<Rule> out;
  for (const auto& e : entries) {
    if (auto* r = std::get_if<Rule>(&e)) out.push_back(*r);
  }
  return out;
}

bool is_end_of_data(const A2SError& e) { return e == A2SError::unexpected_eof(); }

TEST(RuleValues, Unescape) {
  struct Case {
    Bytes in, out;
  };
  const Case cases[] = {
      {{0x41, 0x01, 0x01, 0x42, 0x01, 0x02, 0x43, 0x01, 0x03},
       {0x41, 0x01, 0x42, 0x00, 0x43, 0xFF}},
      {{0x01, 0x41}, {0x01, 0x41}},        // unknown escape: 01 stays, 41 read on its own
      {{0x41, 0x01}, {0x41}},              // trailing 01 dropped
      {{0x01, 0x01, 0x02}, {0x01, 0x02}},  // 01 01 is consumed whole
      {{0x01, 0x01, 0x01}, {0x01}},        // then a trailing 01
      {{0x01, 0x04, 0x01, 0x02}, {0x01, 0x04, 0x00}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    Bytes out{0x7A};  // appended to what the buffer holds
    unescape_value_into(c.in, out);
    EXPECT_EQ(Bytes(out.begin() + 1, out.end()), c.out);
    EXPECT_EQ(out.front(), 0x7A);
  }
}

TEST(RuleValues, TextsEndAtAZeroByteOrTheEnd) {
  const Bytes data{'a', 'b', 0, 0, 'c'};
  ByteReader reader(data);
  auto next = [&] {
    auto t = reader.take_until_zero();
    return Bytes(t.begin(), t.end());
  };
  EXPECT_EQ(next(), (Bytes{'a', 'b'}));
  EXPECT_EQ(reader.position(), 3u);
  EXPECT_EQ(next(), Bytes{});
  EXPECT_EQ(reader.position(), 4u);
  EXPECT_EQ(next(), Bytes{'c'});  // runs to the end
  EXPECT_EQ(reader.position(), 5u);
  EXPECT_EQ(next(), Bytes{});  // at the end: nothing read
  EXPECT_EQ(reader.position(), 5u);
}

TEST(ChunkRules, HeaderLengthAndModCount) {
  struct Case {
    Bytes first_value;
    std::size_t header;
    std::uint8_t count;
  };
  const Case cases[] = {
      {{9, 9, 0, 9, 7}, 4, 7},
      {{9, 9, 1, 9, 9, 9, 9, 9, 5}, 8, 5},
      {{9, 9, 2, 9, 9, 9, 9, 9, 6, 1}, 8, 6},
      {{9, 9, 3, 9, 4}, 4, 4},
      {{9, 9, 2, 9, 9, 9, 9, 9}, 8, 0},  // exactly header_len bytes: no count
      {{9, 9, 0, 9}, 4, 0},
      {{9, 1}, 4, 0},  // too short for byte 2: counts as 0
      {{}, 4, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(header_len(c.first_value), c.header);
    EXPECT_EQ(mod_count(c.first_value, c.header), c.count);
  }
}

TEST(ChunkRules, Detection) {
  EXPECT_EQ(chunk_total(Bytes{1, 2}), 2);
  EXPECT_EQ(chunk_total(Bytes{'a', 'b', 'c'}), 'b');
  EXPECT_EQ(chunk_total(Bytes{1}), 0);
  struct Case {
    Bytes key;
    std::uint8_t total;
    bool chunk;
  };
  const Case cases[] = {
      {{1, 2}, 2, true},          {{2, 2}, 2, true},       {{3, 2}, 2, false},  // index above total
      {{1, 3}, 2, false},         {{1, 2, 3}, 2, false},   {{2}, 2, false},
      {{0xFF, 0xFF}, 0xFF, true}, {{'a', 'b'}, 'b', true},  // any first rule's key can set it
      {{1, 1}, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_chunk_rule(c.key, c.total), c.chunk) << int(c.key[0]) << " total " << int(c.total);
  }
}

TEST(ModNames, Filter) {
  EXPECT_TRUE(contains_backslash_u("a\\u00e9"));
  EXPECT_FALSE(contains_backslash_u("a\\x u"));
  struct Case {
    std::string name;
    bool kept;
  };
  const Case cases[] = {
      {"Plain name", true},
      {"", true},
      {std::string("nul\0inside", 10), true},
      {"bell\x07 and esc\x1B pass", true},
      {"caf\xC3\xA9", true},
      {"back\bspace", false},
      {"tab\there", false},
      {"line\nfeed", false},
      {"form\ffeed", false},
      {"carriage\rreturn", false},
      {"vertical\vtab", true},  // 0B is not in the list
      {"caf\\u00e9", false},
      {"bad \xC3 utf8", false},
      {"\xFF", false},
      {"\xED\xA0\x80", false},  // an encoded surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keep_mod_name(fixture::bytes(c.name)), c.kept) << c.name;
  }
}

TEST(ModBlob, DroppedNameStillAdvancesToTheNextMod) {
  const std::vector<Mod> in = {{11, "ok"},      {12, "tab\tname"}, {13, "cr\r"},
                               {14, "\\u0041"}, {15, "bad\xFE"},   {16, "next"}};
  const Bytes blob = fixture::mod_blob({0, 0, 0, 0}, in);
  auto mods = decode_mod_blob(blob, 4, static_cast<std::uint8_t>(in.size()));
  ASSERT_TRUE(mods);
  EXPECT_EQ(*mods, (std::vector<Mod>{{11, "ok"}, {16, "next"}}));
}

TEST(ModBlob, CutShortFailsAndExtraBytesAreIgnored) {
  const Bytes blob = fixture::mod_blob({0, 0, 0, 0}, {{7, "seven"}, {8, "eight"}});
  // Cut inside the second mod's 5 unread bytes, id, length byte and name.
  for (std::size_t cut : {std::size_t{20}, std::size_t{27}, std::size_t{30}, blob.size() - 1}) {
    auto r = decode_mod_blob(std::span(blob).first(cut), 4, 2);
    ASSERT_FALSE(r) << cut;
    EXPECT_TRUE(is_end_of_data(r.error())) << cut;
  }
  Bytes longer = blob;
  longer.insert(longer.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  auto r = decode_mod_blob(longer, 4, 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<Mod>{{7, "seven"}, {8, "eight"}}));
  // A count beyond the blob fails too.
  EXPECT_FALSE(decode_mod_blob(blob, 4, 3));
}

TEST(RulesReply, HeaderErrors) {
  struct Case {
    Bytes payload;
    A2SError::Kind kind;
  };
  const Case cases[] = {
      {{}, A2SError::Kind::Io},
      {{'E'}, A2SError::Kind::Io},
      {{'E', 1}, A2SError::Kind::Io},
      {{'A', 1}, A2SError::Kind::Io},
      {{'I', 0, 0}, A2SError::Kind::InvalidResponse},
      {{'e', 0, 0}, A2SError::Kind::InvalidResponse},
  };
  for (const auto& c : cases) {
    auto r = decode_rules_reply(c.payload);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind);
  }
}

TEST(RulesReply, ShortDataIsNotAFailure) {
  // Count 0 with more bytes after it: a present, empty list.
  auto empty = decode_rules_reply(Bytes{'E', 0, 0, 'k', 0, 'v', 0});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // An "A" reply with a new challenge 03 00 78 56: count 3, one rule from the
  // challenge's last two bytes, then rules beyond the data, empty.
  auto challenge = decode_rules_reply(Bytes{'A', 0x03, 0x00, 0x78, 0x56});
  ASSERT_TRUE(challenge);
  EXPECT_EQ(rules_of(*challenge), (std::vector<Rule>{{"xV", ""}, {"", ""}, {"", ""}}));

  // A value cut by the end of the payload ends there; missing rules are empty.
  auto cut = decode_rules_reply(Bytes{'E', 3, 0, 'k', 0, 'v', 'a'});
  ASSERT_TRUE(cut);
  EXPECT_EQ(rules_of(*cut), (std::vector<Rule>{{"k", "va"}, {"", ""}, {"", ""}}));

  // A first value too short for the header: no mods, no failure.
  auto shortv = decode_rules_reply(fixture::rules_reply({{{1, 1}, {0x09, 0x09}}}));
  ASSERT_TRUE(shortv);
  EXPECT_TRUE(shortv->empty());  // its only rule is a chunk rule
}

TEST(RulesReply, RulesAreLossyTextAndKeysAreNotUnescaped) {
  auto r = decode_rules_reply(fixture::rules_reply({
      {fixture::bytes("key\x01\x02"), fixture::bytes("v\x01\x03\x01\x02z")},
      {{0x03, 0x02}, fixture::bytes("plain")},  // total is 'e' (byte 1 of the first key)
  }));
  ASSERT_TRUE(r);
  const auto rules = rules_of(*r);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].key, "key\x01\x02");
  EXPECT_EQ(rules[0].value, std::string("v\xEF\xBF\xBD\0z", 6));  // FF is not UTF-8
  EXPECT_EQ(rules[1].key, "\x03\x02");
}

TEST(RulesReply, ChunksJoinIntoTheBlobAndKeyAboveTotalIsARule) {
  // Header 4 bytes (byte 2 is 00), mod count at offset 4; the blob is cut in
  // the middle of the first mod's id.
  const Bytes blob =
      fixture::mod_blob({0x01, 0x01, 0x00, 0x00}, {{0x01FF0200, "one"}, {77, "two"}});
  const Bytes first(blob.begin(), blob.begin() + 12);
  const Bytes second(blob.begin() + 12, blob.end());
  auto r = decode_rules_reply(fixture::rules_reply({
      {{1, 2}, fixture::escape(first)},
      {{3, 2}, fixture::bytes("ordinary")},
      {{2, 2}, fixture::escape(second)},
      {fixture::bytes("after"), fixture::bytes("x")},
  }));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 4u);
  EXPECT_EQ(std::get<Rule>((*r)[0]), (Rule{"\x03\x02", "ordinary"}));
  EXPECT_EQ(std::get<Rule>((*r)[1]), (Rule{"after", "x"}));
  EXPECT_EQ(std::get<Mod>((*r)[2]), (Mod{0x01FF0200, "one"}));
  EXPECT_EQ(std::get<Mod>((*r)[3]), (Mod{77, "two"}));
}

TEST(RulesReply, NameCutShortLosesTheRulesToo) {
  Bytes blob = fixture::mod_blob({0, 0, 0, 0}, {{5, "complete"}, {6, "cut short"}});
  blob.resize(blob.size() - 3);
  auto r = decode_rules_reply(fixture::rules_reply({
      {{1, 1}, fixture::escape(blob)},
      {fixture::bytes("dedicated"), fixture::bytes("1")},
  }));
  ASSERT_FALSE(r);
  EXPECT_TRUE(is_end_of_data(r.error()));
}

TEST(RulesReply, EveryCutOfARealReplyDecodesWholeOrFails) {
  const Bytes reply = fixture::dayz_reply();
  const auto all_mods = fixture::dayz_mods();
  std::size_t failures = 0;
  for (std::size_t len = 0; len < reply.size(); ++len) {
    auto r = decode_rules_reply(std::span(reply).first(len));
    if (!r) {
      ++failures;
      continue;
    }
    // Never a partial or garbled mod list: all of it, or none when the cut
    // leaves the first value too short to hold the mod count.
    const auto mods = mods_of(*r);
    EXPECT_TRUE(mods.empty() || mods == all_mods) << "cut at " << len;
  }
  EXPECT_GT(failures, reply.size() / 2);  // cuts inside the blob are errors
}

TEST(RulesReply, RealisticDayzServer) {
  const Bytes reply = fixture::dayz_reply();
  // The blob really is spread over many chunk rules.
  ASSERT_GE(reply[1], 10);

  auto r = decode_rules_reply(reply);
  ASSERT_TRUE(r);
  const auto expected_mods = fixture::dayz_mods();
  ASSERT_GE(expected_mods.size(), 40u);
  EXPECT_EQ(mods_of(*r), expected_mods);

  std::vector<Rule> expected_rules;
  for (const auto& [k, v] : fixture::dayz_rules()) {
    expected_rules.push_back({k, text::utf8_lossy(v)});
  }
  EXPECT_EQ(rules_of(*r), expected_rules);
  EXPECT_EQ(expected_rules.back().value, std::string("Welcome\x01\xEF\xBF\xBD\0!", 12));

  // Rules come first, then the mods.
  ASSERT_EQ(r->size(), expected_rules.size() + expected_mods.size());
  for (std::size_t i = 0; i < expected_rules.size(); ++i) {
    EXPECT_TRUE(std::holds_alternative<Rule>((*r)[i]));
  }
}

}  // namespace
}  // namespace morvane::query
