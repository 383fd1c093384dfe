#include "tools/a2s-sim/replies.hpp"

#include <bzlib.h>
#include <zlib.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace morvane::sim {
namespace {

constexpr std::uint8_t kInfoType = 0x54;   // 'T'
constexpr std::uint8_t kRulesType = 0x56;  // 'V'
constexpr std::string_view kInfoText = "Source Engine Query";
constexpr std::uint32_t kDayzAppId = 221100;

void put_u8(Bytes& b, std::uint8_t v) { b.push_back(v); }
void put_u16(Bytes& b, std::uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void put_u32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void put_u64(Bytes& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
// A zero-ended string; a text cannot carry a zero byte, so it ends there.
void put_cstring(Bytes& b, std::string_view s) {
  s = s.substr(0, s.find('\0'));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
void put_raw(Bytes& b, std::span<const std::uint8_t> s) { b.insert(b.end(), s.begin(), s.end()); }

}  // namespace

Request classify_request(std::span<const std::uint8_t> d) {
  Request r;
  if (d.size() < 5 || d[0] != 0xFF || d[1] != 0xFF || d[2] != 0xFF || d[3] != 0xFF) return r;
  if (d[4] == kInfoType) {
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
    r.kind = RequestKind::Rules;
    std::array<std::uint8_t, 4> c;
    std::copy_n(d.begin() + 5, 4, c.begin());
    r.challenge = c;
  }
  return r;
}

std::string clock_text(long minutes) {
  minutes %= 24 * 60;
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
    const auto last = k.rfind(',') == std::string::npos ? 0 : k.rfind(',') + 1;
    if (is_clock(std::string_view(k).substr(last))) k.replace(last, 5, clock_text(minutes_now));
    return k;
  }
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
  put_u8(b, 0x80 | 0x10 | 0x20 | 0x01);
  put_u16(b, s.game_port);
  put_u64(b, steam_id);
  put_cstring(b, kw);
  put_u64(b, kDayzAppId);
  return b;
}

Bytes challenge_payload(const std::array<std::uint8_t, 4>& c) {
  Bytes b{0x41};
  put_raw(b, c);
  return b;
}

Bytes mod_blob(const std::vector<SimMod>& mods) {
  Bytes b{0x01, 0x00, 0x00, 0x00};  // protocol 1, no overflow, no DLC
  const std::size_t n = std::min<std::size_t>(mods.size(), 255);
  put_u8(b, static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const auto& m = mods[i];
    put_u32(b, crc32({reinterpret_cast<const std::uint8_t*>(m.name.data()), m.name.size()}));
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
  out.reserve(raw.size() + raw.size() / 8);
  for (std::uint8_t c : raw) {
    switch (c) {
      case 0x01: out.insert(out.end(), {0x01, 0x01}); break;
      case 0x00: out.insert(out.end(), {0x01, 0x02}); break;
      case 0xFF: out.insert(out.end(), {0x01, 0x03}); break;
      default: out.push_back(c);
    }
  }
  return out;
}

Bytes rules_payload(const SimServer& s) {
  const Bytes blob = mod_blob(s.mods);
  const std::size_t chunks = (blob.size() + kChunkBytes - 1) / kChunkBytes;  // at most 255 here
  Bytes b{0x45};  // 'E'
  put_u16(b, static_cast<std::uint16_t>(chunks + s.rules.size()));
  for (std::size_t i = 0; i < chunks; ++i) {
    put_u8(b, static_cast<std::uint8_t>(i + 1));
    put_u8(b, static_cast<std::uint8_t>(chunks));
    put_u8(b, 0);
    const std::size_t from = i * kChunkBytes;
    const std::size_t len = std::min(kChunkBytes, blob.size() - from);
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
  Bytes whole{0xFF, 0xFF, 0xFF, 0xFF};
  put_raw(whole, payload);
  if (form == ReplyForm::Auto && whole.size() <= kSingleReplyLimit) return std::vector<Bytes>{std::move(whole)};
  if (chunk == 0) chunk = 1248;

  const bool compressed = form == ReplyForm::Compressed;
  Bytes data = compressed ? bzip2(whole) : whole;
  // The first piece of a compressed reply also carries size and CRC.
  const std::size_t first_room = compressed ? (chunk > 8 ? chunk - 8 : 1) : chunk;
  std::size_t total = 1;
  if (data.size() > first_room) total += (data.size() - first_room + chunk - 1) / chunk;
  if (total > 32) return std::unexpected(fmt::format("a reply of {} packets", total));

  const std::uint32_t packet_id = compressed ? (id | 0x80000000u) : (id & 0x7FFFFFFFu);
  const std::uint16_t switching = static_cast<std::uint16_t>(std::min<std::size_t>(12 + chunk, 0xFFFF));
  std::vector<Bytes> out;
  std::size_t at = 0;
  for (std::size_t n = 0; n < total; ++n) {
    Bytes d{0xFE, 0xFF, 0xFF, 0xFF};
    put_u32(d, packet_id);
    put_u8(d, static_cast<std::uint8_t>(total));
    put_u8(d, static_cast<std::uint8_t>(n));
    put_u16(d, switching);
    std::size_t room = chunk;
    if (compressed && n == 0) {
      put_u32(d, static_cast<std::uint32_t>(whole.size()));
      put_u32(d, crc32(whole));
      room = first_room;
    }
    const std::size_t len = std::min(room, data.size() - at);
    put_raw(d, {data.data() + at, len});
    at += len;
    out.push_back(std::move(d));
  }
  return out;
}

std::uint32_t crc32(std::span<const std::uint8_t> data) {
  // zlib's CRC-32 is the IEEE 802.3 one that A2S uses.
  return static_cast<std::uint32_t>(
      ::crc32(::crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

Bytes bzip2(std::span<const std::uint8_t> data) {
  // bzip2's documented bound: 1% larger plus 600 bytes.
  unsigned int len = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  Bytes out(len);
  const int rc = BZ2_bzBuffToBuffCompress(
      reinterpret_cast<char*>(out.data()), &len,
      const_cast<char*>(reinterpret_cast<const char*>(data.data())),
      static_cast<unsigned int>(data.size()), /*blockSize100k=*/1, /*verbosity=*/0,
      /*workFactor=*/0);
  if (rc != BZ_OK) return {};
  out.resize(len);
  return out;
}

}  // namespace morvane::sim
