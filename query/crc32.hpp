#pragma once
// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), as compressed A2S
// replies carry it.
#include <cstdint>
#include <span>

namespace morvane::query {

// Initial value 0xFFFFFFFF, final complement; the empty input gives 0.
std::uint32_t crc32(std::span<const std::uint8_t> data);

}  // namespace morvane::query
