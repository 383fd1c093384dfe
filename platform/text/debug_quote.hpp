#pragma once
// Text from outside shown inside a message for a person to read (a log line,
// an error): control and invisible characters made visible as escapes, and
// optionally cut to a bound so that a long value cannot flood the log.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace morvane::text {

inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

// `raw` with a backslash and a double quote escaped by a backslash; tab,
// carriage return, line feed and NUL as \t, \r, \n and \0; every other
// control, format, separator (but the blank), private-use or unassigned
// character as \u{hex} (lowercase, no leading zeros). A single quote stays as
// it is. Ill-formed UTF-8 is read lossily (U+FFFD, shown as it is). When the
// escaped text would exceed `max_bytes`, it ends after the last whole
// character or escape that fits, followed by "…".
std::string debug_escaped(std::string_view raw, std::size_t max_bytes = kUnbounded);

// debug_escaped between double quotes (the bound excludes the quotes and "…").
std::string debug_quoted(std::string_view raw, std::size_t max_bytes = kUnbounded);

}  // namespace morvane::text
