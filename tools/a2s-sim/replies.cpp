/*
 * Builds the datagrams a simulated DayZ server sends. classify_request sorts an incoming datagram
 * into A2S_INFO, A2S_RULES or unknown and pulls out its challenge. The payload builders turn a
 * SimServer into the info, challenge or rules payload: keywords and clock_text supply the
 * time-dependent tags of the info payload, while mod_blob and escape_value prepare the mod list
 * that rules_payload spreads over chunk rules. frame_reply is applied last to any payload and cuts
 * it into single, split or bzip2-compressed split datagrams; no state is kept between calls.
 */
#include "tools/a2s-sim/replies.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace morvane::sim {
namespace {

using wire::put_cstring;
using wire::put_raw;
using wire::put_u16;
using wire::put_u32;
using wire::put_u64;
using wire::put_u8;

// Request type bytes that follow the four FF bytes of an A2S request; an A2S_INFO request must
// also carry kInfoText and its terminating zero.
constexpr std::uint8_t kInfoType = 0x54;   // 'T'
constexpr std::uint8_t kRulesType = 0x56;  // 'V'
constexpr std::string_view kInfoText = "Source Engine Query";
// info_payload writes the low 16 bits of this id in the short app-id field and the whole value as
// the 64-bit game id.
constexpr std::uint32_t kDayzAppId = 221100;

}  // namespace

Request classify_request(std::span<const std::uint8_t> d) {
  Request r;
  // Anything shorter than 5 bytes or not starting with four FF bytes stays Unknown with no
  // challenge.
  if (d.size() < 5 || d[0] != 0xFF || d[1] != 0xFF || d[2] != 0xFF || d[3] != 0xFF) return r;
  if (d[4] == kInfoType) {
    // kInfoText has 19 characters, so the text ends at offset 24: an A2S_INFO request needs 25
    // bytes including the zero, and it carries a challenge only at 29 bytes or more; bytes past
    // that are ignored.
    const std::size_t text_end = 5 + kInfoText.size();
    if (d.size() < text_end + 1 ||
        std::memcmp(d.data() + 5, kInfoText.data(), kInfoText.size()) != 0 || d[text_end] != 0)
      return r;
    r.kind = RequestKind::Info;
    if (d.size() >= text_end + 5) {
      std::array<std::uint8_t, 4> c;
      std::copy_n(d.begin() + text_end + 1, 4, c.begin());
      r.challenge = c;
    }
  } else if (d[4] == kRulesType && d.size() >= 9) {
    // A rules request shorter than 9 bytes stays Unknown; a longer one is Rules with bytes 5 to 8
    // as its challenge, whatever their value.
    r.kind = RequestKind::Rules;
    std::array<std::uint8_t, 4> c;
    std::copy_n(d.begin() + 5, 4, c.begin());
    r.challenge = c;
  }
  return r;
}

std::string clock_text(long minutes) {
  minutes %= 24 * 60;
  // The % of a negative long stays negative, so it is shifted into range: -30 becomes 1410, shown
  // as "23:30", and 1500 becomes 60, shown as "01:00".
  if (minutes < 0) minutes += 24 * 60;
  return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

namespace {
bool is_clock(std::string_view t) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return t.size() == 5 && digit(t[0]) && digit(t[1]) && t[2] == ':' && digit(t[3]) && digit(t[4]);
}
}  // namespace

std::string keywords(const SimServer& s, long minutes_now) {
  if (s.keywords) {
    std::string k = *s.keywords;
    // last is the start of the tag after the final comma, or 0 when there is none; for
    // "battleye,12:00" it is 9, and only a tag of exactly five characters in HH:MM shape is
    // overwritten.
    const auto last = k.rfind(',') == std::string::npos ? 0 : k.rfind(',') + 1;
    if (is_clock(std::string_view(k).substr(last))) k.replace(last, 5, clock_text(minutes_now));
    return k;
  }
  // Built tags always end with the clock: a first-person server with queue 3, no mods and both
  // factors 1 gives "battleye,no3rd,external,privHive,lqs3,etm1.000000,entm1.000000,12:00" at
  // noon.
  std::string k = "battleye";
  if (s.first_person) k += ",no3rd";
  k += ",external,privHive";
  k += fmt::format(",lqs{}", s.queue);
  if (!s.mods.empty()) k += ",mod";
  k += fmt::format(",etm{:.6f},entm{:.6f}", s.day_factor, s.night_factor);
  k += "," + clock_text(minutes_now);
  return k;
}

Bytes info_payload(const SimServer& s, std::string_view kw, std::uint64_t steam_id) {
  Bytes b;
  b.reserve(128 + s.name.size() + kw.size());
  put_u8(b, 0x49);  // 'I'
  put_u8(b, 17);    // protocol
  put_cstring(b, s.name);
  put_cstring(b, s.map);
  put_cstring(b, "dayz");
  put_cstring(b, "DayZ");
  put_u16(b, static_cast<std::uint16_t>(kDayzAppId & 0xFFFF));
  put_u8(b, s.players);
  put_u8(b, s.slots);
  put_u8(b, 0);    // bots
  put_u8(b, 'd');  // dedicated
  put_u8(b, 'w');  // Windows
  put_u8(b, s.passworded ? 1 : 0);
  put_u8(b, s.vac ? 1 : 0);
  put_cstring(b, s.version);
  // The extra-data flag byte, 0xB1, announces the four fields written after it: game port, Steam
  // id, keywords and the 64-bit game id.
  put_u8(b, 0x80 | 0x10 | 0x20 | 0x01);
  put_u16(b, s.game_port);
  put_u64(b, steam_id);
  put_cstring(b, kw);
  put_u64(b, kDayzAppId);
  return b;
}

Bytes challenge_payload(const std::array<std::uint8_t, 4>& c) {
  // 0x41 is 'A', followed by the server's 4 challenge bytes unchanged.
  Bytes b{0x41};
  put_raw(b, c);
  return b;
}

Bytes mod_blob(const std::vector<SimMod>& mods) {
  Bytes b{0x01, 0x00, 0x00, 0x00};  // protocol 1, no overflow, no DLC
  // Mods past the 255th are dropped so that the count fits its one byte.
  const std::size_t n = std::min<std::size_t>(mods.size(), 255);
  put_u8(b, static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const auto& m = mods[i];
    // The hash covers the whole name, while only its first 255 bytes are written after the length
    // byte.
    put_u32(
        b, wire::crc32_ieee({reinterpret_cast<const std::uint8_t*>(m.name.data()), m.name.size()}));
    put_u8(b, 4);  // the Workshop id takes 4 bytes
    put_u32(b, m.id);
    const std::size_t len = std::min<std::size_t>(m.name.size(), 255);
    put_u8(b, static_cast<std::uint8_t>(len));
    put_raw(b, {reinterpret_cast<const std::uint8_t*>(m.name.data()), len});
  }
  put_u8(b, 0);  // no signatures
  return b;
}

Bytes escape_value(std::span<const std::uint8_t> raw) {
  Bytes out;
  // Each 01, 00 or FF byte becomes two bytes, so the output holds between raw.size() and twice
  // that; no zero byte is left, which lets the value be written zero-terminated.
  out.reserve(raw.size() + raw.size() / 8);
  for (std::uint8_t c : raw) {
    switch (c) {
      case 0x01:
        out.insert(out.end(), {0x01, 0x01});
        break;
      case 0x00:
        out.insert(out.end(), {0x01, 0x02});
        break;
      case 0xFF:
        out.insert(out.end(), {0x01, 0x03});
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

Bytes rules_payload(const SimServer& s) {
  const Bytes blob = mod_blob(s.mods);
  const std::size_t chunks = (blob.size() + kChunkBytes - 1) / kChunkBytes;  // at most 255 here
  Bytes b{0x45};                                                             // 'E'
  // The count covers chunk rules and ordinary rules together and is truncated to 16 bits.
  put_u16(b, static_cast<std::uint16_t>(chunks + s.rules.size()));
  for (std::size_t i = 0; i < chunks; ++i) {
    // Each chunk key is the two bytes i and total plus the zero written next; a 250-byte blob
    // gives 3 chunks of 120, 120 and 10 bytes, and the last one has key 03 03 00.
    put_u8(b, static_cast<std::uint8_t>(i + 1));
    put_u8(b, static_cast<std::uint8_t>(chunks));
    put_u8(b, 0);
    const std::size_t from = i * kChunkBytes;
    const std::size_t len = std::min(kChunkBytes, blob.size() - from);
    // Each slice is escaped on its own and closed with its own zero, so an escape pair never spans
    // two chunks.
    put_raw(b, escape_value({blob.data() + from, len}));
    put_u8(b, 0);
  }
  for (const auto& [k, v] : s.rules) {
    put_cstring(b, k);
    put_cstring(b, v);
  }
  return b;
}

std::expected<std::vector<Bytes>, std::string> frame_reply(std::span<const std::uint8_t> payload,
                                                           ReplyForm form, std::size_t chunk,
                                                           std::uint32_t id) {
  Bytes whole = wire::single_reply(payload);
  // Auto sends one datagram when FF FF FF FF + payload is at most 1400 bytes; otherwise, and
  // always for Split and Compressed, the whole reply is cut into pieces.
  if (form == ReplyForm::Auto && whole.size() <= kSingleReplyLimit)
    return std::vector<Bytes>{std::move(whole)};
  // A chunk of 0 falls back to 1248, the same default as SimServer::split_chunk.
  if (chunk == 0) chunk = 1248;
  // The switching size is the 12-byte split header plus one chunk, 1260 for the default chunk,
  // capped at 65535.
  const auto switching = static_cast<std::uint16_t>(std::min<std::size_t>(12 + chunk, 0xFFFF));
  if (form != ReplyForm::Compressed) {
    // Plain split pieces clear the compression bit of the id, and more than 32 pieces are refused.
    return wire::split_pieces(whole, id & ~wire::kCompressedBit,
                              {.chunk = chunk,
                               .first_room = chunk,
                               .first_prefix = {},
                               .switching_size = switching,
                               .max_pieces = 32});
  }
  // The first piece also carries size and CRC, inside its chunk.
  const Bytes prefix =
      wire::compressed_prefix(static_cast<std::uint32_t>(whole.size()), wire::crc32_ieee(whole));
  // The bzip2 stream of the whole reply is what gets cut; the first piece loses room equal to the
  // prefix length, down to 1 byte when the chunk is no larger than the prefix.
  return wire::split_pieces(wire::bzip2_compress(whole, /*block_size_100k=*/1),
                            id | wire::kCompressedBit,
                            {.chunk = chunk,
                             .first_room = chunk > prefix.size() ? chunk - prefix.size() : 1,
                             .first_prefix = prefix,
                             .switching_size = switching,
                             .max_pieces = 32});
}

}  // namespace morvane::sim
