#pragma once
// The bytes of A2S replies as a server frames them: little-endian fields,
// zero-ended texts, single replies (FF FF FF FF + payload) and split replies
// (the 12-byte FE FF FF FF header, id, total, number and switching size in
// front of each piece), with bzip2 and CRC-32 for compressed ones. Shared by
// the simulated servers and the tests' scripted responder, which choose
// their own chunking on top.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::wire {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kSplitHeaderSize = 12;
inline constexpr std::uint32_t kCompressedBit = 0x80000000u;

void put_u8(Bytes& b, std::uint8_t v);
void put_u16(Bytes& b, std::uint16_t v);
void put_u32(Bytes& b, std::uint32_t v);
void put_u64(Bytes& b, std::uint64_t v);
void put_raw(Bytes& b, std::span<const std::uint8_t> bytes);
// A zero-ended text. A text cannot carry a zero byte, so it ends at the first.
void put_cstring(Bytes& b, std::string_view text);

// FF FF FF FF followed by `payload`.
Bytes single_reply(std::span<const std::uint8_t> payload);

// One piece of a split reply: the header, then `body` from byte 12.
Bytes split_datagram(std::uint32_t id, std::uint8_t total, std::uint8_t number,
                     std::uint16_t switching_size, std::span<const std::uint8_t> body);

// How `data` is cut into the pieces of one split reply.
struct SplitLayout {
  std::size_t chunk = 0;                        // data bytes in every piece after the first
  std::size_t first_room = 0;                   // data bytes in the first piece
  std::span<const std::uint8_t> first_prefix;   // bytes before the data in the first piece
  std::optional<std::uint16_t> switching_size;  // default: the largest piece's length
  std::size_t max_pieces = 255;
};

// The pieces, in number order; fails when more than `max_pieces` are needed.
std::expected<std::vector<Bytes>, std::string> split_pieces(std::span<const std::uint8_t> data,
                                                            std::uint32_t id,
                                                            const SplitLayout& layout);

// What the first piece of a compressed reply carries before its data: the
// decompressed size and the CRC-32 of the decompressed bytes.
Bytes compressed_prefix(std::uint32_t size, std::uint32_t crc);

// libbz2's one-shot compressor.
Bytes bzip2_compress(std::span<const std::uint8_t> data, int block_size_100k = 9);

// CRC-32 (IEEE 802.3, as A2S uses it), from zlib.
std::uint32_t crc32_ieee(std::span<const std::uint8_t> data);

}  // namespace morvane::wire
