/*
 * Builds the A2S_INFO request, parses its reply field by field and runs the query over an
 * A2SClient. fetch_info sends the request, times the first round trip, answers one challenge by
 * resending with the challenge bytes appended, and hands the final payload to parse_info.
 * parse_info fills an InfoReply in reply order, stopping at the first failed read or unknown enum
 * byte. Any failure in the query collapses to an absent result, and query_info runs fetch_info on
 * the blocking pool.
 */
#include "query/info.hpp"

#include <algorithm>
#include <string_view>

namespace morvane::query {

std::array<std::uint8_t, kInfoRequestSize> info_request() {
  constexpr std::string_view kBody = "TSource Engine Query";
  // Four 0xFF bytes, then the 20 body bytes at offsets 4 to 23, then the terminator at offset 24,
  // giving 25 bytes.
  std::array<std::uint8_t, kInfoRequestSize> req{0xFF, 0xFF, 0xFF, 0xFF};
  std::copy(kBody.begin(), kBody.end(), req.begin() + 4);
  req[kInfoRequestSize - 1] = 0;
  return req;
}

std::array<std::uint8_t, kInfoRequestSize + 4> info_request(
    std::span<const std::uint8_t, 4> challenge) {
  std::array<std::uint8_t, kInfoRequestSize + 4> req{};
  auto base = info_request();
  std::copy(base.begin(), base.end(), req.begin());
  // The challenge lands at offset 25, right after the terminator, making a 29-byte request.
  std::copy(challenge.begin(), challenge.end(), req.begin() + kInfoRequestSize);
  return req;
}

namespace {

std::expected<ServerType, A2SError> to_server_type(std::uint8_t b) {
  switch (b) {
    case 'd':
      return ServerType::Dedicated;
    case 'l':
      return ServerType::NonDedicated;
    case 'p':
      return ServerType::SourceTvRelay;
    default:
      return std::unexpected(A2SError::other("Invalid server type"));
  }
}

std::expected<Environment, A2SError> to_environment(std::uint8_t b) {
  switch (b) {
    case 'l':
      return Environment::Linux;
    case 'w':
      return Environment::Windows;
    case 'm':
    case 'o':
      // Both 'm' and 'o' become Mac, so the byte actually received is not kept.
      return Environment::Mac;
    default:
      return std::unexpected(A2SError::other("Invalid environment"));
  }
}

}  // namespace

// Each step reads one field; the first failure ends the parse.
#define MORVANE_READ(var, expr)                                    \
  auto var##_result = (expr);                                      \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  auto var = *var##_result

std::expected<InfoReply, A2SError> parse_info(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  InfoReply info;
  MORVANE_READ(type, read_u8(r));
  // Any other type byte fails; a server that answers the resent request with a second challenge
  // fails here as well.
  if (type != 0x49) return std::unexpected(A2SError::simple(A2SError::Kind::InvalidResponse));
  MORVANE_READ(protocol, read_u8(r));
  info.protocol = protocol;
  // Texts never fail: a missing terminator yields the rest of the payload and then empty strings,
  // so short data surfaces only at the next fixed-width read, such as app_id.
  info.name = read_cstring(r);
  info.map = read_cstring(r);
  info.folder = read_cstring(r);
  info.game = read_cstring(r);
  MORVANE_READ(app_id, read_u16_le(r));
  info.app_id = app_id;
  MORVANE_READ(players, read_u8(r));
  info.players = players;
  MORVANE_READ(max_players, read_u8(r));
  info.max_players = max_players;
  MORVANE_READ(bots, read_u8(r));
  info.bots = bots;
  MORVANE_READ(server_type_byte, read_u8(r));
  MORVANE_READ(server_type, to_server_type(server_type_byte));
  info.server_type = server_type;
  MORVANE_READ(environment_byte, read_u8(r));
  MORVANE_READ(environment, to_environment(environment_byte));
  info.environment = environment;
  MORVANE_READ(visibility, read_u8(r));
  info.visibility = visibility != 0;
  MORVANE_READ(vac, read_u8(r));
  info.vac = vac != 0;
  info.version = read_cstring(r);

  // A reply that ends right after version keeps edf at 0 and every optional field absent.
  if (r.at_end()) return info;  // no extra-data flags
  MORVANE_READ(edf, read_u8(r));
  info.edf = edf;
  // The flagged fields are read in this fixed order (port, steam id, SourceTV, keywords, game id),
  // which is their order in the payload, not the order of their bit values.
  if (edf & 0x80) {
    MORVANE_READ(port, read_u16_le(r));
    info.port = port;
  }
  if (edf & 0x10) {
    MORVANE_READ(steam_id, read_u64_le(r));
    info.steam_id = steam_id;
  }
  if (edf & 0x40) {
    MORVANE_READ(tv_port, read_u16_le(r));
    info.source_tv = SourceTv{tv_port, read_cstring(r)};
  }
  if (edf & 0x20) info.keywords = read_cstring(r);
  if (edf & 0x01) {
    MORVANE_READ(game_id, read_u64_le(r));
    info.game_id = game_id;
  }
  return info;
}

#undef MORVANE_READ

std::uint16_t ping_from_elapsed(std::chrono::nanoseconds elapsed) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  // Example: 1.2345 s gives secs 1 and frac 234 ms, so ms is 1234; 70 s gives 70000, which the
  // mask wraps to 4464.
  const auto frac_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed - secs);
  const auto ms = static_cast<std::uint64_t>(secs.count()) * 1000u +
                  static_cast<std::uint64_t>(frac_ms.count());
  return static_cast<std::uint16_t>(ms & 0xFFFFu);
}

std::optional<InfoReply> fetch_info(std::string addr, std::chrono::milliseconds timeout) {
  auto client = A2SClient::open(timeout);
  if (!client) return std::nullopt;

  const auto t0 = std::chrono::steady_clock::now();
  auto first = client->send_request(info_request(), addr);
  // An empty reply is rejected before its first byte is indexed.
  if (!first || first->empty()) return std::nullopt;
  // The ping covers only the first exchange, so a challenged query reports the time to the
  // challenge, not to the final reply.
  const std::uint16_t ping = ping_from_elapsed(std::chrono::steady_clock::now() - t0);

  std::expected<InfoReply, A2SError> parsed;
  if ((*first)[0] == 0x41) {  // 'A': a challenge, answered once
    // A challenge reply shorter than five bytes holds no full challenge; bytes past the fifth are
    // ignored.
    if (first->size() < 5) return std::nullopt;
    std::span<const std::uint8_t, 4> challenge(first->data() + 1, 4);
    auto second = client->send_request(info_request(challenge), addr);
    if (!second) return std::nullopt;
    parsed = parse_info(*second);
  } else {
    parsed = parse_info(*first);
  }
  if (!parsed) return std::nullopt;
  parsed->ping = ping;
  return std::move(*parsed);
}

rt::awaitable<std::optional<InfoReply>> query_info(std::string addr) {
  return rt::run_blocking_query(&fetch_info, std::move(addr), QUERY_TIMEOUT);
}

}  // namespace morvane::query
