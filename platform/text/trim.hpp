#pragma once
// White space at the edges of a token.
#include <string_view>

namespace morvane::text {

// `s` without the JSON white space (blank, tab, line feed, carriage return)
// at its end. A scalar token that a JSON parser hands out runs up to the next
// token, so the white space in between is cut off with this.
constexpr std::string_view without_trailing_space(std::string_view s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace morvane::text
