#pragma once
// Brotli decoding (RFC 7932): the embedded page assets are stored compressed.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace morvane::compress {

// Output bound that keeps a corrupt or hostile stream from exhausting memory.
inline constexpr std::size_t kDefaultMaxBrotliOutput = std::size_t{256} << 20;

// Decodes the whole Brotli stream `data`. The error text says what was wrong
// (corrupt, truncated, trailing bytes, output too large).
std::expected<std::string, std::string> brotli_decompress(
    std::string_view data, std::size_t max_output = kDefaultMaxBrotliOutput);

}  // namespace morvane::compress
