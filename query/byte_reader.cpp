/*
 * Implements the reading cursor and the fixed-width readers on top of it. Each read_* goes through
 * take, so a short read moves the cursor to the end and yields the same unexpected-end error.
 * read_cstring decodes whatever take_until_zero hands back.
 */
#include "query/byte_reader.hpp"

#include <algorithm>

#include "platform/text/utf8.hpp"

namespace morvane::query {

std::expected<std::span<const std::uint8_t>, A2SError> ByteReader::take(std::size_t n) {
  if (remaining() < n) {
    // Jumping to the end on failure makes every later read fail too, so a caller that skips one
    // error still meets the short data at its next fixed-width read.
    pos_ = data_.size();
    return std::unexpected(A2SError::unexpected_eof());
  }
  auto out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

std::span<const std::uint8_t> ByteReader::take_until_zero() {
  auto rest = data_.subspan(pos_);
  auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  // Example: rest 61 62 00 63 gives len 2, the position advances 3 (two bytes plus the terminator)
  // and the result is 61 62.
  auto len = static_cast<std::size_t>(zero - rest.begin());
  pos_ += len;
  if (zero != rest.end()) ++pos_;  // the terminator
  return rest.first(len);
}

namespace {

// Reads a fixed-width field with `load` once `n` bytes are known to remain.
template <class T, class Load>
std::expected<T, A2SError> read_fixed(ByteReader& r, std::size_t n, Load load) {
  auto bytes = r.take(n);
  if (!bytes) return std::unexpected(bytes.error());
  return load(bytes->data());
}

}  // namespace

std::expected<std::uint8_t, A2SError> read_u8(ByteReader& r) {
  return read_fixed<std::uint8_t>(r, 1, [](const std::uint8_t* p) { return p[0]; });
}

std::expected<std::uint16_t, A2SError> read_u16_le(ByteReader& r) {
  return read_fixed<std::uint16_t>(r, 2, load_u16_le);
}

std::expected<std::uint32_t, A2SError> read_u32_le(ByteReader& r) {
  return read_fixed<std::uint32_t>(r, 4, load_u32_le);
}

std::expected<std::uint64_t, A2SError> read_u64_le(ByteReader& r) {
  return read_fixed<std::uint64_t>(r, 8, [](const std::uint8_t* p) {
    return static_cast<std::uint64_t>(load_u32_le(p)) |
           (static_cast<std::uint64_t>(load_u32_le(p + 4)) << 32);
  });
}

std::string read_cstring(ByteReader& r) {
  auto bytes = r.take_until_zero();
  return text::utf8_lossy(std::span<const unsigned char>(bytes.data(), bytes.size()));
}

}  // namespace morvane::query
