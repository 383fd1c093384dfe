// UTF-8 sequence checks (Unicode Table 3-7, well-formed byte sequences).
#include "platform/json/utf8_scan.hpp"

namespace morvane::json::detail {

// A trace with the bytes E0 A0 80 returns 3. E0 80 returns -1, because E0 needs a first
// continuation of at least A0. E0 A0 at the end of s returns -2.
int utf8_sequence(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  int need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // E0 from A0 refuses overlong forms, and ED up to 9F refuses the surrogates U+D800 to U+DFFF.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    // F0 from 90 refuses overlong forms, and F4 up to 8F keeps code points at or below U+10FFFF.
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    // C0, C1, F5 to FF and continuation bytes 80 to BF never lead a sequence.
    return -1;
  }
  int taken = 1;
  for (int k = 0; k < need; ++k) {
    const std::size_t j = i + 1 + static_cast<std::size_t>(k);
    if (j >= s.size()) return -taken;
    const auto c = static_cast<unsigned char>(s[j]);
    const unsigned char min = k == 0 ? lo : 0x80;
    const unsigned char max = k == 0 ? hi : 0xBF;
    if (c < min || c > max) return -taken;
    ++taken;
  }
  return taken;
}

std::size_t first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const int len = utf8_sequence(s, i);
    if (len < 0) return i;
    i += static_cast<std::size_t>(len);
  }
  return s.size();
}

}  // namespace morvane::json::detail
