#pragma once
// The first fault in the form of a JSON text, found by one left-to-right
// reading of its grammar, and the few pieces of wording that the strict
// reader shares with it.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/read_error.hpp"

namespace morvane::json::detail {

struct SyntaxFault {
  ReadError error;        // what is wrong, placed where the reading stopped
  std::size_t token = 0;  // byte offset where the token that holds the fault starts
};

// The first place where `text` stops being one well-formed JSON value with
// only white space around it, or nullopt when it is one. It reads the text
// as the strict reader's parser accepts it: objects, arrays, strings with
// their escapes (a surrogate only as a high one followed by a low one),
// well-formed UTF-8, no control character inside a string, numbers of the
// JSON grammar, the three literals. A number or literal is the whole run of
// bare bytes it starts, together with a string stuck right after it (the
// parser reads `1"x"` as one token): `1x` and `1"x"` are each one malformed
// number, named at its start.
std::optional<SyntaxFault> first_syntax_fault(std::string_view text);

// `message` at the byte offset `at` of `text`: "... at line L column C",
// the column counted in characters.
ReadError error_at(std::string_view text, std::size_t at, std::string message);

inline constexpr std::string_view kOutOfPlace =
    "malformed JSON: a comma, colon, bracket, brace or value is missing or out of place";

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes of a bare token (a number or a literal, well-formed or not): not
// white space, a bracket, brace, comma, colon or quote.
inline constexpr std::array<bool, 256> kBare = [] {
  std::array<bool, 256> bare{};
  for (int c = 0; c < 256; ++c) {
    bare[c] = !is_space(static_cast<char>(c)) &&
              std::string_view("{}[],:\"").find(static_cast<char>(c)) == std::string_view::npos;
  }
  return bare;
}();
constexpr bool is_bare(char c) { return kBare[static_cast<unsigned char>(c)]; }

// A token from the text as an error quotes it: between backticks, control
// characters escaped, cut after 64 bytes.
std::string shown(std::string_view token);

}  // namespace morvane::json::detail
