#include "query/mod_blob.hpp"

#include <algorithm>

#include "platform/text/utf8.hpp"
#include "query/byte_reader.hpp"

namespace morvane::query {

Bytes unescape_value(std::span<const std::uint8_t> value) {
  Bytes out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::uint8_t b = value[i];
    if (b != 0x01) {
      out.push_back(b);
      continue;
    }
    if (i + 1 == value.size()) break;  // a trailing escape byte is dropped
    switch (value[i + 1]) {
      case 0x01: out.push_back(0x01); ++i; break;
      case 0x02: out.push_back(0x00); ++i; break;
      case 0x03: out.push_back(0xFF); ++i; break;
      default: out.push_back(0x01); break;  // the next byte is read on its own
    }
  }
  return out;
}

std::size_t header_len(std::span<const std::uint8_t> first_value) {
  const std::uint8_t b2 = first_value.size() >= 3 ? first_value[2] : 0;
  return (b2 == 1 || b2 == 2) ? 8 : 4;
}

std::uint8_t mod_count(std::span<const std::uint8_t> first_value, std::size_t header_len) {
  return first_value.size() > header_len ? first_value[header_len] : 0;
}

std::uint8_t chunk_total(std::span<const std::uint8_t> first_key) {
  return first_key.size() >= 2 ? first_key[1] : 0;
}

bool is_chunk_rule(std::span<const std::uint8_t> key, std::uint8_t chunk_total) {
  return key.size() == 2 && key[1] == chunk_total && key[0] <= chunk_total;
}

bool contains_backslash_u(std::string_view text) {
  return text.find("\\u") != std::string_view::npos;
}

bool keep_mod_name(std::span<const std::uint8_t> name) {
  constexpr std::uint8_t kBanned[] = {0x08, 0x09, 0x0A, 0x0C, 0x0D};
  for (std::uint8_t b : name) {
    if (std::find(std::begin(kBanned), std::end(kBanned), b) != std::end(kBanned)) return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  return text::is_valid_utf8(text) && !contains_backslash_u(text);
}

std::expected<std::vector<Mod>, A2SError> decode_mod_blob(std::span<const std::uint8_t> blob,
                                                          std::size_t header_len,
                                                          std::uint8_t count) {
  std::vector<Mod> mods;
  if (count == 0) return mods;
  mods.reserve(count);
  ByteReader reader(blob);
  // A skip past the end leaves the reader at the end, so the id read that
  // follows reports the short blob.
  (void)reader.take(header_len + 1);
  for (unsigned i = 0; i < count; ++i) {
    (void)reader.take(5);
    auto id = read_u32_le(reader);
    if (!id) return std::unexpected(id.error());
    auto len = read_u8(reader);
    if (!len) return std::unexpected(len.error());
    auto name = reader.take(*len);
    if (!name) return std::unexpected(name.error());
    if (keep_mod_name(*name)) mods.push_back(Mod{*id, std::string(name->begin(), name->end())});
  }
  return mods;
}

}  // namespace morvane::query
