#pragma once
// The bytes a DayZ server sends over A2S, built from Valve's published
// layout of A2S_INFO, A2S_RULES and split replies, and from DayZ's way of
// carrying its mod list inside the rules. Pure functions over values.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/a2s-sim/sim_server.hpp"
#include "tools/a2s-wire/a2s_wire.hpp"

namespace morvane::sim {

using Bytes = wire::Bytes;

// The request kinds a server tells apart.
enum class RequestKind { Info, Rules, Unknown };

struct Request {
  RequestKind kind = RequestKind::Unknown;
  // The challenge the client sent: the 4 bytes after an A2S_INFO request's
  // text, or an A2S_RULES request's 4 bytes. Absent when an A2S_INFO
  // request carries none.
  std::optional<std::array<std::uint8_t, 4>> challenge;
};

Request classify_request(std::span<const std::uint8_t> datagram);

// "HH:MM" of an in-game time in minutes (taken modulo one day).
std::string clock_text(long minutes);

// The DayZ keyword tags: battleye, no3rd for first-person servers, lqs with
// the queue, mod when mods run, etm/entm with the time accelerations, and
// the in-game time as the last tag. Given keywords are kept, with a last
// HH:MM tag set to `minutes_now`.
std::string keywords(const SimServer& s, long minutes_now);

// 'I' and the A2S_INFO fields, with extra data: game port, Steam id,
// keywords and game id (flags 0xB1).
Bytes info_payload(const SimServer& s, std::string_view keywords, std::uint64_t steam_id);

// 'A' and the 4 challenge bytes.
Bytes challenge_payload(const std::array<std::uint8_t, 4>& challenge);

// The DayZ mod list as one byte string: a 4-byte header (protocol 1, no
// overflow, no DLC), the mod count, then for each mod a 4-byte hash, a
// 1-byte id-length marker, the 4-byte Workshop id, the name length and the
// name; then an empty signature list. At most 255 mods and 255-byte names.
Bytes mod_blob(const std::vector<SimMod>& mods);

// A rule value as DayZ escapes it: 01 -> 01 01, 00 -> 01 02, FF -> 01 03.
Bytes escape_value(std::span<const std::uint8_t> raw);

// Raw bytes of the mod list carried in each chunk rule.
inline constexpr std::size_t kChunkBytes = 120;

// 'E', the rule count, then the chunk rules (keys {i, total}, i from 1) that
// carry the escaped mod list, then the server's ordinary rules.
Bytes rules_payload(const SimServer& s);

// Frames a reply payload into datagrams. A single reply is FF FF FF FF +
// payload. A split reply cuts FF FF FF FF + payload into pieces of `chunk`
// bytes, each behind the 12-byte header FE FF FF FF, id, total, number and
// the switching size (the largest datagram's length); a compressed one
// cuts the bzip2 stream of FF FF FF FF + payload instead, sets bit 31 of the
// id and puts the uncompressed size and CRC-32 in front of the first piece.
// Fails when the reply would need more than 32 datagrams.
std::expected<std::vector<Bytes>, std::string> frame_reply(std::span<const std::uint8_t> payload,
                                                           ReplyForm form, std::size_t chunk,
                                                           std::uint32_t id);

// Largest single-datagram reply (header included) sent without splitting.
inline constexpr std::size_t kSingleReplyLimit = 1400;

}  // namespace morvane::sim
