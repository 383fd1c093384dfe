#pragma once
// Texts written for a reader of the log: quoted, with escapes that make
// control and invisible characters visible.
#include <string>
#include <string_view>

namespace morvane::service {

// `text` between double quotes, with a backslash and a double quote
// escaped by a backslash, tab, carriage return, line feed and NUL as \t, \r,
// \n and \0, and every other control, format, separator (but the blank),
// private-use or unassigned character as \u{hex} (lowercase, no leading
// zeros). A single quote stays as it is. Ill-formed UTF-8 is read lossily.
std::string debug_quoted(std::string_view text);

}  // namespace morvane::service
