/*
 * Decodes the mod list carried in escaped rule values. unescape_value_into restores raw bytes,
 * while header_len, mod_count and chunk_total read layout facts from the first rule and
 * is_chunk_rule tells which rules are chunks. decode_mod_blob walks the blob entry by entry,
 * dropping the names keep_mod_name rejects.
 */
#include "query/mod_blob.hpp"

#include <algorithm>
#include <cstring>

#include "platform/text/utf8.hpp"
#include "query/byte_reader.hpp"

namespace morvane::query {

void unescape_value_into(std::span<const std::uint8_t> value, Bytes& out) {
  const std::uint8_t* p = value.data();
  const std::uint8_t* const end = p + value.size();
  while (p != end) {
    // Copy the run up to the next escape byte in one go.
    const auto* esc = static_cast<const std::uint8_t*>(std::memchr(p, 0x01, end - p));
    if (esc == nullptr) {
      out.insert(out.end(), p, end);
      return;
    }
    out.insert(out.end(), p, esc);
    if (esc + 1 == end) return;  // a trailing escape byte is dropped
    switch (esc[1]) {
      case 0x01:
        out.push_back(0x01);
        p = esc + 2;
        break;
      case 0x02:
        out.push_back(0x00);
        p = esc + 2;
        break;
      case 0x03:
        out.push_back(0xFF);
        p = esc + 2;
        break;
      default:
        out.push_back(0x01);
        // Advancing one byte lets the byte after the lone 01 start the next run; for example 01 04
        // 01 02 yields 01, then 04, then 00.
        p = esc + 1;
        break;  // the next byte is read on its own
    }
  }
}

std::size_t header_len(std::span<const std::uint8_t> first_value) {
  // A value shorter than three bytes counts as byte 2 being 0, giving the 4-byte header.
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
  bool ascii = true;
  for (std::uint8_t b : name) {
    if (b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D) return false;
    // Any byte of 0x80 or above sends the whole name through the UTF-8 check; pure ASCII skips it.
    ascii = ascii && b < 0x80;
  }
  const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  return (ascii || text::is_valid_utf8(text)) && !contains_backslash_u(text);
}

std::expected<std::vector<Mod>, A2SError> decode_mod_blob(std::span<const std::uint8_t> blob,
                                                          std::size_t header_len,
                                                          std::uint8_t count) {
  std::vector<Mod> mods;
  if (count == 0) return mods;
  // count is at most 255, so this reservation stays small whatever the blob holds.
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
    // A dropped name still consumes its bytes, so the next entry stays aligned; a kept name is
    // copied as raw bytes.
    if (keep_mod_name(*name)) mods.push_back(Mod{*id, std::string(name->begin(), name->end())});
  }
  return mods;
}

}  // namespace morvane::query
