/*
 * Decodes and checks UTF-8 by calling utf8_sequence at each position, which returns a positive
 * well-formed length or a negated ill-formed length to skip. first_invalid_utf8 and is_valid_utf8
 * stop at the first negative result. append_utf8_lossy and utf8_lossy_size take the same steps and
 * replace each ill-formed subpart with U+FFFD, so the size matches the output.
 */
#include "platform/text/utf8.hpp"

namespace morvane::text {
namespace {

// U+FFFD in UTF-8, three bytes.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

int utf8_sequence(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  if (lead < 0x80) return 1;
  int need;
  // Narrowing the first continuation byte rejects overlong forms (E0, F0), surrogates (ED) and
  // code points above U+10FFFF (F4); for example, E0 80 gives -1.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  int taken = 1;
  for (int k = 0; k < need; ++k) {
    const std::size_t j = i + 1 + static_cast<std::size_t>(k);
    if (j >= bytes.size()) return -taken;
    const auto c = static_cast<unsigned char>(bytes[j]);
    // taken counts the lead plus the accepted continuations, so for E2 82 41 this returns -2, and
    // 41 is read afresh next.
    if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) return -taken;
    ++taken;
  }
  return taken;
}

std::size_t first_invalid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const int n = utf8_sequence(bytes, i);
    if (n < 0) return i;
    i += static_cast<std::size_t>(n);
  }
  return bytes.size();
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of well-formed text are copied whole.
    const std::size_t run_start = i;
    int n = 0;
    while (i < bytes.size() && (n = utf8_sequence(bytes, i)) > 0) i += static_cast<std::size_t>(n);
    out.append(bytes.substr(run_start, i - run_start));
    if (i < bytes.size()) {
      out.append(kReplacement);
      // n still holds the negative result that ended the run.
      i += static_cast<std::size_t>(-n);
    }
  }
}

std::size_t utf8_lossy_size(std::string_view bytes) {
  std::size_t size = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = utf8_sequence(bytes, i);
    if (n > 0) {
      size += static_cast<std::size_t>(n);
      i += static_cast<std::size_t>(n);
    } else {
      size += kReplacement.size();
      i += static_cast<std::size_t>(-n);
    }
  }
  return size;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a guess, since each replacement can turn one byte into three.
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

std::string utf8_lossy(std::span<const unsigned char> bytes) {
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool is_valid_utf8(std::string_view bytes) { return first_invalid_utf8(bytes) == bytes.size(); }

}  // namespace morvane::text
