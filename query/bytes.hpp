#pragma once
// Owned bytes: datagrams, reply payloads, rule values.
#include <cstdint>
#include <vector>

namespace morvane::query {

using Bytes = std::vector<std::uint8_t>;

}  // namespace morvane::query
