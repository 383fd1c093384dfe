#pragma once
// gzip decoding (RFC 1952) of bodies that come from outside the program.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace morvane::compress {

// Output bound that keeps a decompression bomb from exhausting memory.
inline constexpr std::size_t kDefaultMaxGunzipOutput = std::size_t{100} << 20;

// Decodes the first gzip member of `data`: the header is parsed, the deflate
// stream inflated, and the trailer's CRC-32 and length compared with the data.
// Bytes after the first member's trailer are ignored. The error text says what
// was wrong (not gzip, truncated, corrupt, trailer mismatch, output too large).
// The result's capacity leaves at least `spare_capacity` bytes past its end
// (for a parser that reads beyond the text), so that the caller need not copy.
std::expected<std::string, std::string> gunzip(std::string_view data,
                                               std::size_t max_output = kDefaultMaxGunzipOutput,
                                               std::size_t spare_capacity = 0);

}  // namespace morvane::compress
