#pragma once
// The DayZ mod list inside A2S rules. The server escapes 00, 01 and FF in
// rule values, spreads one binary blob (the ModBlob) over several "chunk"
// rules whose two-byte keys are (index, total), and describes each mod in
// the blob by a 4-byte Workshop id and a length-prefixed name.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "query/a2s_error.hpp"
#include "query/bytes.hpp"
#include "query/rules.hpp"

namespace morvane::query {

// Undoes the value escapes, appending to `out`: 01 01 -> 01, 01 02 -> 00,
// 01 03 -> FF; a 01 before any other byte stays as it is, a trailing 01 is
// dropped.
void unescape_value_into(std::span<const std::uint8_t> value, Bytes& out);

// Blob header length read from the first rule's unescaped value: 8 when its
// byte 2 is 1 or 2, else 4.
std::size_t header_len(std::span<const std::uint8_t> first_value);

// Mod count: the byte of the first rule's unescaped value at `header_len`,
// 0 when the value is not longer than that.
std::uint8_t mod_count(std::span<const std::uint8_t> first_value, std::size_t header_len);

// Chunk total: byte 1 of the first rule's key, 0 when the key is shorter.
std::uint8_t chunk_total(std::span<const std::uint8_t> first_key);

// A chunk rule has a two-byte key (index, total) with total == chunk_total
// and index <= chunk_total. A chunk_total of 0 matches nothing, as keys
// never hold a 00 byte.
bool is_chunk_rule(std::span<const std::uint8_t> key, std::uint8_t chunk_total);

// True when `text` holds the two characters "\u" anywhere.
bool contains_backslash_u(std::string_view text);

// True when a mod name is kept: valid UTF-8, none of 08 09 0A 0C 0D, no "\u".
bool keep_mod_name(std::span<const std::uint8_t> name);

// Reads `count` mods from `blob`, starting at `header_len` + 1. A blob that
// ends inside a mod fails with Io (unexpected end of data). Mods whose name
// the filter drops are skipped.
std::expected<std::vector<Mod>, A2SError> decode_mod_blob(std::span<const std::uint8_t> blob,
                                                          std::size_t header_len,
                                                          std::uint8_t count);

}  // namespace morvane::query
