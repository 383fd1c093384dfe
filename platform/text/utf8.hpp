#pragma once
// Lossy UTF-8 decoding of text that comes from outside the program.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace morvane::text {

// Returns `bytes` as well-formed UTF-8. Every maximal subpart of an ill-formed
// sequence (as the Unicode standard defines it) becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
std::string utf8_lossy(std::span<const unsigned char> bytes);

// The size of utf8_lossy(bytes), found without building it (to check a
// bound before anything is allocated).
std::size_t utf8_lossy_size(std::string_view bytes);

// Appends utf8_lossy(bytes) to `out` (whose capacity the caller may have
// reserved, for example with room to spare past the text).
void append_utf8_lossy(std::string& out, std::string_view bytes);

// For the bytes starting at bytes[i] (with bytes[i] >= 0x80): the length of
// the well-formed sequence there (2 to 4), or the negated length of the
// maximal ill-formed subpart there (at least 1).
int utf8_sequence(std::string_view bytes, std::size_t i);

// Offset of the first byte of the first ill-formed sequence, or bytes.size().
std::size_t first_invalid_utf8(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace morvane::text
