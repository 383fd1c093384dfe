/*
 * Builds A2S datagrams byte by byte. The put_ helpers append little-endian fields and texts to a
 * Bytes buffer, and single_reply and split_datagram add the two headers. split_pieces cuts one
 * payload into numbered split datagrams. bzip2_compress, crc32_ieee and compressed_prefix supply
 * the parts of a compressed reply, whose prefix fits SplitLayout's first_prefix.
 */
#include "tools/a2s-wire/a2s_wire.hpp"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace morvane::wire {
namespace {

template <typename T>
void put_le(Bytes& b, T v) {
  // Lowest byte first: 0x1234 as a u16 appends 34 12.
  for (std::size_t i = 0; i < sizeof(T); ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

void put_u8(Bytes& b, std::uint8_t v) { b.push_back(v); }
void put_u16(Bytes& b, std::uint16_t v) { put_le(b, v); }
void put_u32(Bytes& b, std::uint32_t v) { put_le(b, v); }
void put_u64(Bytes& b, std::uint64_t v) { put_le(b, v); }
void put_raw(Bytes& b, std::span<const std::uint8_t> bytes) {
  b.insert(b.end(), bytes.begin(), bytes.end());
}
void put_cstring(Bytes& b, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
}

Bytes single_reply(std::span<const std::uint8_t> payload) {
  Bytes d{0xFF, 0xFF, 0xFF, 0xFF};
  put_raw(d, payload);
  return d;
}

Bytes split_datagram(std::uint32_t id, std::uint8_t total, std::uint8_t number,
                     std::uint16_t switching_size, std::span<const std::uint8_t> body) {
  Bytes d{0xFE, 0xFF, 0xFF, 0xFF};
  put_u32(d, id);
  put_u8(d, total);
  put_u8(d, number);
  put_u16(d, switching_size);
  put_raw(d, body);
  return d;
}

std::expected<std::vector<Bytes>, std::string> split_pieces(std::span<const std::uint8_t> data,
                                                            std::uint32_t id,
                                                            const SplitLayout& layout) {
  // A chunk of 0 is taken as 1 so the loop always advances. The first body is always built, so
  // empty data still gives one piece holding just the prefix.
  const std::size_t chunk = std::max<std::size_t>(layout.chunk, 1);
  std::vector<Bytes> bodies;
  Bytes first(layout.first_prefix.begin(), layout.first_prefix.end());
  std::size_t at = std::min(layout.first_room, data.size());
  put_raw(first, data.first(at));
  bodies.push_back(std::move(first));
  // With 3000 data bytes, first_room 1240 and chunk 1248, the bodies carry 1240, 1248 and 512 data
  // bytes.
  while (at < data.size()) {
    const std::size_t n = std::min(chunk, data.size() - at);
    bodies.emplace_back(data.begin() + at, data.begin() + at + n);
    at += n;
  }
  if (bodies.size() > layout.max_pieces)
    return std::unexpected("a reply of " + std::to_string(bodies.size()) + " packets");

  std::size_t largest = 0;
  for (const auto& b : bodies) largest = std::max(largest, kSplitHeaderSize + b.size());
  // The default counts the 12-byte header: with a 4-byte prefix, the first piece above is 12 + 4 +
  // 1240 = 1256 bytes, the largest.
  const auto switching = layout.switching_size.value_or(static_cast<std::uint16_t>(largest));
  std::vector<Bytes> out;
  out.reserve(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    out.push_back(split_datagram(id, static_cast<std::uint8_t>(bodies.size()),
                                 static_cast<std::uint8_t>(i), switching, bodies[i]));
  }
  return out;
}

Bytes compressed_prefix(std::uint32_t size, std::uint32_t crc) {
  Bytes b;
  put_u32(b, size);
  put_u32(b, crc);
  return b;
}

Bytes bzip2_compress(std::span<const std::uint8_t> data, int block_size_100k) {
  // bzip2's documented bound: 1% larger plus 600 bytes.
  unsigned int len = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  Bytes out(len);
  const int rc = BZ2_bzBuffToBuffCompress(
      reinterpret_cast<char*>(out.data()), &len,
      const_cast<char*>(reinterpret_cast<const char*>(data.data())),
      static_cast<unsigned int>(data.size()), block_size_100k, /*verbosity=*/0, /*workFactor=*/0);
  if (rc != BZ_OK) {
    // Only an out-of-memory can get here: the output room is the bound.
    std::fprintf(stderr, "bzip2_compress failed: %d\n", rc);
    std::abort();
  }
  // len is in-out and now holds the compressed length, so the buffer is cut to it.
  out.resize(len);
  return out;
}

std::uint32_t crc32_ieee(std::span<const std::uint8_t> data) {
  // crc32(0, Z_NULL, 0) yields zlib's starting value, so this is the plain CRC-32 of data.
  return static_cast<std::uint32_t>(
      ::crc32(::crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

}  // namespace morvane::wire
