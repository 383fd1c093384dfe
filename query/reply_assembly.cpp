#include "query/reply_assembly.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/compress/bzip2.hpp"
#include "query/byte_reader.hpp"
#include "query/crc32.hpp"

namespace morvane::query {
namespace {

namespace layout = reply_layout;
using K = A2SError::Kind;
using View = std::span<const std::uint8_t>;

std::unexpected<A2SError> fail(K k) { return std::unexpected(A2SError::simple(k)); }

// One diagnostic line on standard output, written in one call so that lines
// of concurrent queries do not interleave.
void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

// The split header of the first datagram, with the compressed reply's size
// and CRC-32.
struct SplitHeader {
  std::uint32_t id = 0;
  std::size_t total = 0;
  std::uint8_t number = 0;
  std::size_t switching_size = 0;
  bool compressed = false;
  std::uint32_t decompressed_size = 0;
  std::uint32_t crc = 0;
};

struct Packet {
  std::uint8_t number;
  Bytes payload;
};

std::expected<SplitHeader, A2SError> read_split_header(View first) {
  if (first.size() < layout::kSplitHeaderEnd) return fail(K::InvalidResponse);
  SplitHeader h;
  h.id = load_u32_le(first.data() + layout::kId);
  h.total = first[layout::kTotal];
  h.number = first[layout::kNumber];
  h.switching_size = load_u16_le(first.data() + layout::kSwitchingSize);
  if (h.total > MAX_SPLIT_PACKETS || h.switching_size > MAX_PACKET_SIZE) {
    print_line("switching_size: " + std::to_string(h.switching_size) +
               ", max_size: " + std::to_string(MAX_PACKET_SIZE) + "\n");
    return fail(K::InvalidResponse);
  }
  h.compressed = (h.id & layout::kCompressedBit) != 0;
  const std::size_t payload_at =
      h.compressed ? layout::kFirstCompressedPayload : layout::kFirstPayload;
  if (first.size() < payload_at) return fail(K::InvalidResponse);
  if (h.compressed) {
    h.decompressed_size = load_u32_le(first.data() + layout::kDecompressedSize);
    h.crc = load_u32_le(first.data() + layout::kCrc);
  }
  return h;
}

Bytes payload_from(View datagram, std::size_t offset) {
  return Bytes(datagram.begin() + static_cast<std::ptrdiff_t>(offset), datagram.end());
}

// The packets of the reply in arrival order: the first datagram's, then one
// per later datagram until `total` are there.
std::expected<std::vector<Packet>, A2SError> collect_packets(View first, const SplitHeader& h,
                                                             const DatagramSource& next) {
  std::vector<Packet> packets;
  if (auto r = try_reserve(packets, h.total); !r) return std::unexpected(r.error());
  packets.push_back({h.number, payload_from(first, h.compressed ? layout::kFirstCompressedPayload
                                                                : layout::kFirstPayload)});
  while (packets.size() < h.total) {
    auto datagram = next();
    if (!datagram) return std::unexpected(datagram.error());
    const View d = *datagram;
    // Never accepted cut to the switching size.
    if (d.size() > h.switching_size) return std::unexpected(A2SError::io(IoError::os(EMSGSIZE)));
    if (d.size() < MIN_SPLIT_PACKET_LEN) {
      print_line("data.len(): " + std::to_string(d.size()) + "\n");
      return fail(K::InvalidResponse);
    }
    // The header bytes of later datagrams are not examined; only the id.
    if (load_u32_le(d.data() + layout::kId) != h.id) return fail(K::MismatchID);
    if (d.size() < layout::kLaterPayload) return fail(K::InvalidResponse);
    packets.push_back({d[layout::kNumber], payload_from(d, layout::kLaterPayload)});
  }
  return packets;
}

// The payloads in packet-number order (equal numbers keep arrival order),
// in room reserved once for `total` datagrams of the largest size.
std::expected<Bytes, A2SError> join_packets(std::vector<Packet>& packets, std::size_t total) {
  std::stable_sort(packets.begin(), packets.end(),
                   [](const Packet& a, const Packet& b) { return a.number < b.number; });
  Bytes joined;
  if (auto r = try_reserve(joined, MAX_PACKET_SIZE * total); !r) {
    return std::unexpected(r.error());
  }
  for (const Packet& p : packets) joined.insert(joined.end(), p.payload.begin(), p.payload.end());
  return joined;
}

std::expected<Bytes, A2SError> decompress_reply(const Bytes& joined, const SplitHeader& h) {
  if (h.decompressed_size > MAX_DECOMPRESSED_SIZE) return fail(K::InvalidBz2Size);
  Bytes out;
  if (auto r = try_zeroed(out, h.decompressed_size); !r) return std::unexpected(r.error());
  if (auto r = compress::bzip2_decompress_exact(joined, out); !r) {
    return std::unexpected(A2SError::io(IoError::custom(IoKind::InvalidData, r.error().message)));
  }
  if (crc32(out) != h.crc) return fail(K::CheckSumMismatch);
  // The decompressed reply may still carry the single-reply header; the
  // payload handed on always begins at the type byte.
  if (out.size() >= layout::kSinglePayload && load_u32_le(out.data()) == layout::kSingleHeader) {
    out.erase(out.begin(), out.begin() + layout::kSinglePayload);
  }
  return out;
}

}  // namespace

std::expected<Bytes, A2SError> assemble_reply(View first, const DatagramSource& next) {
  if (first.size() < layout::kSinglePayload) return fail(K::InvalidResponse);
  const std::uint32_t header = load_u32_le(first.data() + layout::kHeader);
  if (header == layout::kSingleHeader) return payload_from(first, layout::kSinglePayload);
  if (header != layout::kSplitHeader) return fail(K::InvalidResponse);

  auto split = read_split_header(first);
  if (!split) return std::unexpected(split.error());
  auto packets = collect_packets(first, *split, next);
  if (!packets) return std::unexpected(packets.error());
  auto joined = join_packets(*packets, split->total);
  if (!joined) return std::unexpected(joined.error());
  if (!split->compressed) return joined;
  *packets = {};  // release the datagrams before decompressing
  return decompress_reply(*joined, *split);
}

}  // namespace morvane::query
