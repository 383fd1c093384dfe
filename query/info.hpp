#pragma once
// The A2S_INFO query: the request, the reply parser, and the query itself
// with its measured round-trip time.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "platform/runtime/runtime.hpp"
#include "query/a2s_client.hpp"
#include "query/byte_reader.hpp"

namespace morvane::query {

enum class ServerType : char { Dedicated = 'd', NonDedicated = 'l', SourceTvRelay = 'p' };

enum class Environment : char { Linux = 'l', Windows = 'w', Mac = 'm' };

// The spectator server a reply may announce (extra-data flag 0x40).
struct SourceTv {
  std::uint16_t port = 0;
  std::string name;
  bool operator==(const SourceTv&) const = default;
};

// A parsed A2S_INFO reply, fields in reply order, plus the measured ping.
struct InfoReply {
  std::uint8_t protocol = 0;
  std::string name;
  std::string map;
  std::string folder;
  std::string game;
  std::uint16_t app_id = 0;
  std::uint8_t players = 0;
  std::uint8_t max_players = 0;
  std::uint8_t bots = 0;
  ServerType server_type = ServerType::Dedicated;
  Environment environment = Environment::Linux;
  bool visibility = false;  // true: the server needs a password
  bool vac = false;
  std::string version;
  std::uint8_t edf = 0;                   // extra-data flags as received; 0 when absent
  std::optional<std::uint16_t> port;      // 0x80
  std::optional<std::uint64_t> steam_id;  // 0x10
  std::optional<SourceTv> source_tv;      // 0x40
  std::optional<std::string> keywords;    // 0x20
  std::optional<std::uint64_t> game_id;   // 0x01
  std::optional<std::uint16_t> ping;      // milliseconds; set by fetch_info
  bool operator==(const InfoReply&) const = default;
};

// FF FF FF FF 'T' "Source Engine Query" 00.
inline constexpr std::size_t kInfoRequestSize = 25;
std::array<std::uint8_t, kInfoRequestSize> info_request();
// The request followed by the 4 challenge bytes as the server sent them.
std::array<std::uint8_t, kInfoRequestSize + 4> info_request(
    std::span<const std::uint8_t, 4> challenge);

// Parses a reply payload from its type byte; `ping` stays absent.
std::expected<InfoReply, A2SError> parse_info(std::span<const std::uint8_t> payload);

// The round-trip time in whole milliseconds (the rest of a millisecond
// dropped), kept to its low 16 bits.
std::uint16_t ping_from_elapsed(std::chrono::nanoseconds elapsed);

// The blocking query: opens a client, sends A2S_INFO, answers one challenge,
// parses the reply and sets its ping. Absent on any failure. `timeout` is the
// socket time-out (the program always uses QUERY_TIMEOUT).
std::optional<InfoReply> fetch_info(std::string addr,
                                    std::chrono::milliseconds timeout = QUERY_TIMEOUT);

// fetch_info on the blocking pool; `addr` is "host:query_port".
rt::awaitable<std::optional<InfoReply>> query_info(std::string addr);

}  // namespace morvane::query
