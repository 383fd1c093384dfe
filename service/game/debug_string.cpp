#include "service/game/debug_string.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/text/utf8.hpp"

namespace morvane::service {
namespace {

bool shown_as_is(UChar32 c) {
  // The ordinary space is kept though its category is a space separator.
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

}  // namespace

std::string debug_quoted(std::string_view raw) {
  const std::string text = morvane::text::utf8_lossy(raw);
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    switch (c) {
      case '\\': out.append("\\\\"); continue;
      case '"': out.append("\\\""); continue;
      case '\t': out.append("\\t"); continue;
      case '\r': out.append("\\r"); continue;
      case '\n': out.append("\\n"); continue;
      case '\0': out.append("\\0"); continue;
      default: break;
    }
    if (c >= 0 && shown_as_is(c)) {
      // The bytes from start to i are copied, so multibyte characters stay whole.
      out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    } else {
      out.append(fmt::format("\\u{{{:x}}}", c < 0 ? 0xFFFD : c));
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace morvane::service
