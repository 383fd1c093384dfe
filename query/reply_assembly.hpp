#pragma once
// The reply side of the A2S transport, apart from any socket: from the first
// datagram received (and, for a split reply, the datagrams that follow it)
// to the reply payload. A single reply is FF FF FF FF + payload; a split
// reply is several datagrams behind a split header, joined in packet-number
// order and, when bit 31 of the id is set, bzip2-compressed with a CRC-32.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>

#include "query/a2s_error.hpp"
#include "query/bytes.hpp"

namespace morvane::query {

inline constexpr std::size_t MAX_PACKET_SIZE = 100000;
inline constexpr std::size_t MAX_SPLIT_PACKETS = 32;
inline constexpr std::size_t MIN_SPLIT_PACKET_LEN = 10;
inline constexpr std::size_t MAX_DECOMPRESSED_SIZE = 0x100000;

// Where the fields of a reply datagram are (all integers little-endian).
namespace reply_layout {
inline constexpr std::uint32_t kSingleHeader = 0xFFFFFFFFu;
inline constexpr std::uint32_t kSplitHeader = 0xFFFFFFFEu;
inline constexpr std::uint32_t kCompressedBit = 0x80000000u;
inline constexpr std::size_t kHeader = 0;          // 4 bytes: single or split
inline constexpr std::size_t kSinglePayload = 4;   // a single reply's payload
inline constexpr std::size_t kId = 4;              // 4 bytes
inline constexpr std::size_t kTotal = 8;           // 1 byte: packets in the reply
inline constexpr std::size_t kNumber = 9;          // 1 byte: this packet's number
inline constexpr std::size_t kSwitchingSize = 10;  // 2 bytes: later datagrams' size limit
inline constexpr std::size_t kSplitHeaderEnd = 12;
// The first datagram received: its payload follows 4 skipped bytes, or the
// decompressed size and CRC-32 of a compressed reply.
inline constexpr std::size_t kDecompressedSize = 12;  // 4 bytes, compressed only
inline constexpr std::size_t kCrc = 16;               // 4 bytes, compressed only
inline constexpr std::size_t kFirstPayload = 16;
inline constexpr std::size_t kFirstCompressedPayload = 20;
// Every later datagram, compressed or not.
inline constexpr std::size_t kLaterPayload = 12;
}  // namespace reply_layout

// Yields the next datagram of a split reply: a view that stays valid until
// the following call, or the error that ended the wait (a time-out is Io).
using DatagramSource = std::function<std::expected<std::span<const std::uint8_t>, A2SError>()>;

// The reply payload, starting at its type byte, of the reply that `first`
// (the first datagram received) opens; a split reply's later datagrams are
// taken from `next`, no more than its header announces. `first` may be a
// view that `next` overwrites: it is read whole before `next` is called.
// Writes the two diagnostic lines of a malformed split reply ("switching_size:
// ...", "data.len(): ...") to standard output.
std::expected<Bytes, A2SError> assemble_reply(std::span<const std::uint8_t> first,
                                              const DatagramSource& next);

}  // namespace morvane::query
