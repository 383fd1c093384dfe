#pragma once
// One entry of the map catalogue; sun times are decimal hours of the day.
#include <boost/describe/class.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace morvane::service {

struct MapInfo {
  std::string id;  // the value a Server's `map` holds on this map
  std::string name;
  std::optional<float> sunrise_jan;
  std::optional<float> sunset_jan;
  std::optional<float> sunrise_jul;
  std::optional<float> sunset_jul;
  std::optional<std::uint32_t> num_servers;  // the directory service's count, passed through

  bool operator==(const MapInfo&) const = default;
};

// Field order is the JSON key order and the order of the array form.
BOOST_DESCRIBE_STRUCT(MapInfo, (),
                      (id, name, sunrise_jan, sunset_jan, sunrise_jul, sunset_jul, num_servers))

}  // namespace morvane::service
