#pragma once
// Little readers over an A2S reply payload: fixed-width little-endian fields
// that fail when the data is cut short, and zero-ended texts that never fail.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "query/a2s_error.hpp"

namespace morvane::query {

// A reading position over borrowed bytes.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ == data_.size(); }
  std::span<const std::uint8_t> rest() const { return data_.subspan(pos_); }

  // The next `n` bytes, consumed; when fewer remain the position moves to the
  // end and the result is Io "failed to fill whole buffer".
  std::expected<std::span<const std::uint8_t>, A2SError> take(std::size_t n);

  // The bytes up to the next zero byte or the end of the data; the zero byte
  // is consumed but not returned. Empty (and nothing moves) at the end.
  std::span<const std::uint8_t> take_until_zero();

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

std::expected<std::uint8_t, A2SError> read_u8(ByteReader& r);
std::expected<std::uint16_t, A2SError> read_u16_le(ByteReader& r);
std::expected<std::uint32_t, A2SError> read_u32_le(ByteReader& r);
std::expected<std::uint64_t, A2SError> read_u64_le(ByteReader& r);

// A zero-ended text (see take_until_zero), decoded as UTF-8 with each
// ill-formed subpart replaced by U+FFFD. Never fails.
std::string read_cstring(ByteReader& r);

// Unchecked little-endian loads for callers that have checked the length.
inline std::uint16_t load_u16_le(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load_u32_le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace morvane::query
