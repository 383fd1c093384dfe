// Lossy UTF-8 against ICU's UTF-8 conversion with U+FFFD substitution (one
// per maximal ill-formed subpart), and the validity helpers against each other.
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "platform/text/utf8.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

namespace {

// The reference path goes through UTF-16: each input byte gives at most one UTF-16 unit, so
// in.size() + 1 units are enough, and each unit gives at most 3 UTF-8 bytes, which sizes out.
std::string icu_lossy(std::string_view in) {
  UErrorCode err = U_ZERO_ERROR;
  std::vector<UChar> units(in.size() + 1);
  int32_t n = 0;
  u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &n, in.data(),
                       static_cast<int32_t>(in.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) fuzz::finding("ICU: u_strFromUTF8WithSub failed", u_errorName(err));
  std::string out(static_cast<std::size_t>(n) * 3, '\0');
  int32_t m = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &m, units.data(), n, &err);
  if (U_FAILURE(err)) fuzz::finding("ICU: u_strToUTF8 failed", u_errorName(err));
  // m is the number of bytes u_strToUTF8 wrote, so out is trimmed to the converted text.
  out.resize(static_cast<std::size_t>(m));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::as_text(data, size);
  const std::string ours = text::utf8_lossy(in);
  fuzz::check(ours == icu_lossy(in), "utf8_lossy differs from ICU", fuzz::hex_prefix(in));
  // The overload that takes bytes must give the same output as the one that takes text.
  fuzz::check(text::utf8_lossy(fuzz::as_bytes(data, size)) == ours,
              "the two utf8_lossy overloads differ");

  const bool valid = text::is_valid_utf8(in);
  const std::size_t first_bad = text::first_invalid_utf8(in);
  // first_invalid_utf8 returns the text's size when nothing is invalid, so the two helpers must
  // agree on that.
  fuzz::check(valid == (first_bad == in.size()), "is_valid_utf8 and first_invalid_utf8 disagree");
  fuzz::check(valid == (ours == in), "valid text must pass through unchanged");
  fuzz::check(text::is_valid_utf8(ours), "utf8_lossy's output is not UTF-8");
  fuzz::check(text::is_valid_utf8(in.substr(0, first_bad)),
              "the text before the first bad byte is not UTF-8");
  // An invalid position can never be an ASCII byte, and utf8_sequence must give a negative result
  // at that same position.
  if (first_bad < in.size()) {
    fuzz::check(static_cast<unsigned char>(in[first_bad]) >= 0x80,
                "an ASCII byte reported as invalid");
    fuzz::check(text::utf8_sequence(in, first_bad) < 0,
                "utf8_sequence calls the first bad byte well-formed");
  }
  return 0;
}
