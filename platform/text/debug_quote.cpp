#include "platform/text/debug_quote.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>

#include "platform/text/utf8.hpp"

namespace morvane::text {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

// The decision uses the ICU general category; the plain space is the only separator kept as it is.
bool shown_as_is(UChar32 c) {
  if (c == ' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// The code point of the well-formed sequence of `n` bytes at `p`.
UChar32 decode(const char* p, int n) {
  const auto b = [p](int i) { return static_cast<UChar32>(static_cast<unsigned char>(p[i])); };
  switch (n) {
    case 1:
      return b(0);
    case 2:
      return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
      return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default:
      return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

// Appends the escaped form of `raw` to `out` while it fits in `max_bytes`;
// false when it was cut.
bool append_escaped(std::string& out, std::string_view raw, std::size_t max_bytes) {
  const std::size_t start = out.size();
  std::string piece;
  std::size_t i = 0;
  while (i < raw.size()) {
    // A positive result is taken as the length of a well-formed sequence, and a negative one as
    // the number of ill-formed bytes to skip.
    const int n = utf8_sequence(raw, i);
    const std::size_t length = static_cast<std::size_t>(n > 0 ? n : -n);
    // An ill-formed run gets c = 0xFFFD, so it reaches the default case and the n < 0 branch.
    const UChar32 c = n > 0 ? decode(raw.data() + i, n) : 0xFFFD;
    piece.clear();
    switch (c) {
      case '\\':
        piece = "\\\\";
        break;
      case '"':
        piece = "\\\"";
        break;
      case '\t':
        piece = "\\t";
        break;
      case '\r':
        piece = "\\r";
        break;
      case '\n':
        piece = "\\n";
        break;
      case '\0':
        piece = "\\0";
        break;
      default:
        if (n < 0) {
          piece = "\uFFFD";
        } else if (shown_as_is(c)) {
          piece.assign(raw.substr(i, length));
        } else {
          piece = fmt::format("\\u{{{:x}}}", c);
        }
    }
    // Only whole pieces are appended, so an escape is never split. The room left cannot underflow,
    // because the appended part never exceeds max_bytes; with kUnbounded nothing is cut.
    if (piece.size() > max_bytes - (out.size() - start)) return false;
    out.append(piece);
    i += length;
  }
  return true;
}

}  // namespace

std::string debug_escaped(std::string_view raw, std::size_t max_bytes) {
  std::string out;
  out.reserve(std::min(raw.size(), max_bytes) + kEllipsis.size());
  if (!append_escaped(out, raw, max_bytes)) out.append(kEllipsis);
  return out;
}

std::string debug_quoted(std::string_view raw, std::size_t max_bytes) {
  std::string out = "\"";
  out.reserve(std::min(raw.size(), max_bytes) + 2 + kEllipsis.size());
  const bool whole = append_escaped(out, raw, max_bytes);
  // The closing quote is written even after a cut, so the ellipsis falls outside the quotes.
  out.push_back('"');
  if (!whole) out.append(kEllipsis);
  return out;
}

}  // namespace morvane::text
