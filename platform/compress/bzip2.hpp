#pragma once
// bzip2 decompression (libbz2) into a buffer of a size known in advance.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace morvane::compress {

struct Bzip2Error {
  std::string message;
};

// Decompresses the one bzip2 stream in `in` until `out` is full. A stream
// that is corrupt, or that ends (or runs out of input) before `out.size()`
// bytes, is an error; output beyond `out.size()` is never produced. An empty
// `out` succeeds without reading `in`.
std::expected<void, Bzip2Error> bzip2_decompress_exact(std::span<const std::uint8_t> in,
                                                       std::span<std::uint8_t> out);

}  // namespace morvane::compress
