#pragma once
// The record of one DayZ game server, as the directory lists it and as the
// A2S replies update it. A plain value type: copying it is the deep copy.
#include <boost/describe/class.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane::query {

struct Server {
  std::string name;
  std::string host;
  std::uint16_t game_port = 0;
  std::uint16_t query_port = 0;
  std::optional<std::string> country;
  std::optional<std::string> region;
  std::uint8_t flags = 0;
  std::uint8_t players = 0;
  std::uint8_t slots = 0;
  std::uint8_t queue = 0;
  std::string map;
  std::string time;
  bool is_1pp = false;
  float day_factor = 0.0f;
  std::optional<float> day_length;
  float night_factor = 0.0f;
  std::optional<float> night_length;
  bool modded = false;
  bool is_modded = false;
  std::optional<bool> is_passworded;
  std::optional<std::vector<std::uint32_t>> mods;
  std::optional<std::uint16_t> ping;
  bool offline = false;

  bool operator==(const Server&) const = default;
};

// The JSON field order is the declaration order above.
BOOST_DESCRIBE_STRUCT(Server, (),
                      (name, host, game_port, query_port, country, region, flags, players, slots,
                       queue, map, time, is_1pp, day_factor, day_length, night_factor, night_length,
                       modded, is_modded, is_passworded, mods, ping, offline))

}  // namespace morvane::query
