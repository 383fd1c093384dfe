#pragma once
// Full Unicode lower-case mapping (expansions such as U+0130 to "i" plus a
// combining dot, and the final small sigma at the end of a word).
#include <string>
#include <string_view>

namespace morvane::query {

// Lower-cases UTF-8 text with the root locale's rules. Ill-formed input
// bytes come out as U+FFFD.
std::string to_lower_full(std::string_view utf8);

}  // namespace morvane::query
