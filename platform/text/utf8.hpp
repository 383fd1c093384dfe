#pragma once
// Lossy UTF-8 decoding of text that comes from outside the program.
#include <span>
#include <string>
#include <string_view>

namespace morvane::text {

// Returns `bytes` as well-formed UTF-8. Every maximal subpart of an ill-formed
// sequence (as the Unicode standard defines it) becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
std::string utf8_lossy(std::span<const unsigned char> bytes);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace morvane::text
