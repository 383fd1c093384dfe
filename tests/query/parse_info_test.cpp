/*
 * Checks `parse_info` on A2S_INFO payloads that are built field by field. `head` writes everything
 * from the type byte through the version, with the knobs in `Head`, and `expected_head` is the
 * matching `InfoReply`. Each table case then either appends the extra-data bytes with `with` or
 * edits the expected reply with `expect`, or it expects a specific error. A final test parses
 * every prefix of a full reply to confirm that truncation can only yield the end-of-data error.
 */
#include <gtest/gtest.h>

#include <functional>

#include "query/info.hpp"
#include "tests/support/a2s_responder.hpp"

using namespace morvane::query;
using morvane::support::put_cstring;
using morvane::support::put_u16;
using morvane::support::put_u64;
using morvane::support::put_u8;

namespace {

// The defaults make `head()` decode to exactly `expected_head()`.
struct Head {
  std::string name = "DayZ Server";
  std::uint8_t server_type = 'd';
  std::uint8_t environment = 'w';
  std::uint8_t visibility = 0;
  bool end_version = true;
};

// A reply from the type byte through `version`.
Bytes head(const Head& h = {}) {
  Bytes d;
  put_u8(d, 'I');
  put_u8(d, 17);
  put_cstring(d, h.name);
  put_cstring(d, "chernarusplus");
  put_cstring(d, "dayz");
  put_cstring(d, "DayZ");
  // 221100 mod 65536 = 24492, which is the value both the payload and the expected reply hold.
  put_u16(d, static_cast<std::uint16_t>(221100));  // the low 16 bits, as servers send it
  put_u8(d, 42);
  put_u8(d, 60);
  put_u8(d, 0);
  put_u8(d, h.server_type);
  put_u8(d, h.environment);
  put_u8(d, h.visibility);
  // This is the vac byte; 1 decodes to `vac = true`.
  put_u8(d, 1);
  // Without the terminator, the payload ends inside the version string. The parser then takes the
  // rest as the version and leaves `edf` at 0.
  if (h.end_version) {
    put_cstring(d, "1.25.158593");
  } else {
    const std::string_view v = "1.25";
    d.insert(d.end(), v.begin(), v.end());
  }
  return d;
}

// Fields after the version keep their defaults, and `ping` stays unset, because a plain parse
// never fills it.
InfoReply expected_head() {
  InfoReply r;
  r.protocol = 17;
  r.name = "DayZ Server";
  r.map = "chernarusplus";
  r.folder = "dayz";
  r.game = "DayZ";
  r.app_id = static_cast<std::uint16_t>(221100);
  r.players = 42;
  r.max_players = 60;
  r.bots = 0;
  r.server_type = ServerType::Dedicated;
  r.environment = Environment::Windows;
  r.visibility = false;
  r.vac = true;
  r.version = "1.25.158593";
  return r;
}

// Both helpers work on a copy, so every case is written as a change to the shared head.
Bytes with(Bytes d, const std::function<void(Bytes&)>& more) {
  more(d);
  return d;
}

InfoReply expect(const std::function<void(InfoReply&)>& change) {
  InfoReply r = expected_head();
  change(r);
  return r;
}

struct Case {
  const char* what;
  Bytes payload;
  std::expected<InfoReply, A2SError> result;
};

}  // namespace

TEST(ParseInfo, Cases) {
  const auto eof = std::unexpected(A2SError::unexpected_eof());
  const Case cases[] = {
      {"ends right after version: no extra data", head(), expected_head()},
      {"edf 0xB1 reads port, steam id, keywords, game id",
       with(head(),
            [](Bytes& d) {
              // The bits of 0xB1 are 0x80, 0x10, 0x20 and 0x01. They are read in this order: the
              // 16-bit port, the 64-bit steam id, the keywords string and the 64-bit game id.
              put_u8(d, 0xB1);
              put_u16(d, 2302);
              put_u64(d, 90123456789012345ull);
              put_cstring(d, "battleye,no3rd,lqs0,etm4.000000,entm2.000000,15:21");
              put_u64(d, 221100);
            }),
       expect([](InfoReply& r) {
         r.edf = 0xB1;
         r.port = 2302;
         r.steam_id = 90123456789012345ull;
         r.keywords = "battleye,no3rd,lqs0,etm4.000000,entm2.000000,15:21";
         r.game_id = 221100;
       })},
      {"edf 0xF1 reads the spectator server between steam id and keywords",
       with(head(),
            [](Bytes& d) {
              // Adding bit 0x40 inserts the spectator port and name after the steam id.
              put_u8(d, 0xF1);
              put_u16(d, 2302);
              put_u64(d, 7);
              put_u16(d, 27020);
              put_cstring(d, "tv");
              put_cstring(d, "tags");
              put_u64(d, 9);
            }),
       expect([](InfoReply& r) {
         r.edf = 0xF1;
         r.port = 2302;
         r.steam_id = 7;
         r.source_tv = SourceTv{27020, "tv"};
         r.keywords = "tags";
         r.game_id = 9;
       })},
      {"unknown edf bits are kept and read nothing; trailing bytes ignored",
       with(head(), [](Bytes& d) { d.insert(d.end(), {0x0E, 1, 2, 3}); }),
       expect([](InfoReply& r) { r.edf = 0x0E; })},
      {"edf 0x80 with one byte left", with(head(), [](Bytes& d) { d.insert(d.end(), {0x80, 1}); }),
       eof},
      {"game id cut short", with(head(), [](Bytes& d) { d.insert(d.end(), {0x01, 1, 2, 3}); }),
       eof},
      {"keywords not ended run to the end",
       with(head(), [](Bytes& d) { d.insert(d.end(), {0x20, 'a', ','}); }),
       expect([](InfoReply& r) {
         r.edf = 0x20;
         r.keywords = "a,";
       })},
      {"version not ended runs to the end: edf 0", head({.end_version = false}),
       expect([](InfoReply& r) { r.version = "1.25"; })},
      {"environment 'o' is Mac, visibility 2 is true", head({.environment = 'o', .visibility = 2}),
       expect([](InfoReply& r) {
         r.environment = Environment::Mac;
         r.visibility = true;
       })},
      {"server types l and p", head({.server_type = 'p', .environment = 'l'}),
       expect([](InfoReply& r) {
         r.server_type = ServerType::SourceTvRelay;
         r.environment = Environment::Linux;
       })},
      {"invalid UTF-8 in the name keeps the rest", head({.name = "Ab\xC3(c"}),
       expect([](InfoReply& r) { r.name = "Ab\uFFFD(c"; })},
      {"server type x", head({.server_type = 'x'}),
       std::unexpected(A2SError::other("Invalid server type"))},
      {"environment z", head({.environment = 'z'}),
       std::unexpected(A2SError::other("Invalid environment"))},
      {"type byte other than I", Bytes{'A', 1, 2, 3, 4},
       std::unexpected(A2SError::simple(A2SError::Kind::InvalidResponse))},
      {"empty payload", Bytes{}, eof},
      {"cut inside app id", Bytes{'I', 17, 'n', 0, 'm', 0, 'f', 0, 'g', 0, 0xAC}, eof},
      {"cut before the server type", Bytes{'I', 17, 0, 0, 0, 0, 1, 2, 3, 4, 5}, eof},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = parse_info(c.payload);
    ASSERT_EQ(got.has_value(), c.result.has_value())
        << (got ? "parsed" : debug_a2s_error(got.error()));
    if (got) {
      EXPECT_EQ(*got, *c.result);
      EXPECT_FALSE(got->ping);
    } else {
      // Errors are compared through their debug text, which also covers the message of `other`
      // errors.
      EXPECT_EQ(debug_a2s_error(got.error()), debug_a2s_error(c.result.error()));
    }
  }
}

TEST(ParseInfo, EveryPrefixOfAFullReplyParsesOrFailsCleanly) {
  Bytes full = with(head(), [](Bytes& d) {
    put_u8(d, 0xF1);
    put_u16(d, 2302);
    put_u64(d, 7);
    put_u16(d, 27020);
    put_cstring(d, "tv");
    put_cstring(d, "tags");
    put_u64(d, 9);
  });
  for (std::size_t n = 0; n <= full.size(); ++n) {
    // Exactly sized copies, so that a read past the end is caught by the sanitizers.
    Bytes prefix(full.begin(), full.begin() + n);
    auto got = parse_info(prefix);
    if (!got) {
      // Every failure on a prefix must be the end-of-data error and never a misread field.
      EXPECT_EQ(got.error(), A2SError::unexpected_eof()) << n;
    }
  }
  EXPECT_TRUE(parse_info(full));
}
