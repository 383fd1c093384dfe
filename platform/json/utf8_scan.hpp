#pragma once
// UTF-8 sequence checks shared by the writer (which repairs ill-formed text)
// and the reader (which reports where ill-formed text starts).
#include <cstddef>
#include <string_view>

namespace morvane::json::detail {

// For the bytes starting at s[i] (with s[i] >= 0x80): the length of the
// well-formed sequence there (2 to 4), or the negated length of the maximal
// ill-formed subpart there (at least 1).
int utf8_sequence(std::string_view s, std::size_t i);

// Offset of the first byte of the first ill-formed sequence, or s.size().
std::size_t first_invalid_utf8(std::string_view s);

}  // namespace morvane::json::detail
