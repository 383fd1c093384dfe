#pragma once
// One entry of the mod catalogue.
#include <boost/describe/class.hpp>
#include <cstdint>
#include <string>

namespace morvane::service {

struct ModInfo {
  std::uint32_t id = 0;  // Workshop item id
  std::string name;
  std::uint32_t num_servers = 0;  // the directory service's count, passed through

  bool operator==(const ModInfo&) const = default;
};

// Field order is the JSON key order and the order of the array form.
BOOST_DESCRIBE_STRUCT(ModInfo, (), (id, name, num_servers))

}  // namespace morvane::service
