// The keyword text through the tag rules, and the tag value readers against
// strtof and a plain reading of their grammar.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "query/tags.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Only the left side is lowered, so b must already be lowercase: "InF" against "inf" matches, but
// "inf" against "INF" does not.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// The float grammar of the tags: sign, digits with an optional point (digits
// on at least one side), optional exponent; or inf, infinity, nan.
bool float_grammar(std::string_view s) {
  // The sign is taken before the special words, so "-Infinity" and "+nan" pass; "infx" matches no
  // word and then fails on having no digits.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::string_view rest = s.substr(i);
  if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity") ||
      equals_ignoring_case(rest, "nan")) {
    return true;
  }
  // digits counts both sides of the point, so "5." and ".5" pass and "." alone fails.
  std::size_t digits = 0;
  while (i < s.size() && digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Anything left over fails the text: in "1.5x" the scan stops at x, and "1e" fails at the
  // missing exponent digits.
  return i == s.size();
}

void check_float_reader(std::string_view s) {
  const auto value = query::read_tag_float(s);
  const bool grammar = float_grammar(s);
  fuzz::check(value.has_value() == grammar, "read_tag_float disagrees with the tag float grammar",
              s);
  if (!value) return;
  // strtof needs a terminated string, and a string_view does not give one, hence the copy.
  const std::string copy(s);
  const float expected = std::strtof(copy.c_str(), nullptr);
  // NaN is compared only as being NaN, because the bitwise comparison below would also compare its
  // sign and payload bits.
  if (std::isnan(expected)) {
    fuzz::check(std::isnan(*value), "read_tag_float: strtof reads NaN", s);
    return;
  }
  // The bits are compared so that 0.0 and -0.0 count as different and the rounding must match
  // strtof exactly.
  fuzz::check(std::memcmp(&expected, &*value, sizeof expected) == 0,
              "read_tag_float differs from strtof", s);
}

void check_u8_reader(std::string_view s) {
  const auto value = query::read_tag_u8(s);
  // Only a '+' sign is allowed; "+" alone and the empty text leave ok false, because i is not
  // below the size.
  std::size_t i = s.starts_with('+') ? 1 : 0;
  bool ok = i < s.size();
  unsigned long n = 0;
  // Once n passes 255 it stops growing, so long digit runs cannot overflow: "2560" reaches 256
  // after three digits, stays there and fails the bound below; "0255" passes as 255.
  for (; i < s.size() && ok; ++i) {
    if (!digit(s[i]))
      ok = false;
    else if (n <= 255)
      n = n * 10 + static_cast<unsigned long>(s[i] - '0');
  }
  ok = ok && n <= 255;
  fuzz::check(value.has_value() == ok, "read_tag_u8 disagrees with its grammar", s);
  if (value) fuzz::check(*value == n, "read_tag_u8 read a different value", s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto tags = query::read_tags(text);
  // With no comma the whole text is the last tag; "a,b," gives an empty last tag.
  const auto last_comma = text.rfind(',');
  const std::string_view last =
      last_comma == std::string_view::npos ? text : text.substr(last_comma + 1);
  fuzz::check(tags.time == last, "the time is not the last tag");

  const std::string replaced = query::replace_inf(text);
  // The search is case-sensitive, so only a lowercase "inf" counts as left behind.
  fuzz::check(replaced.find("inf") == std::string::npos, "replace_inf left an inf");

  // Both readers are compared only on short inputs, at most 256 bytes.
  if (size <= 256) {
    check_float_reader(text);
    check_u8_reader(text);
  }
  return 0;
}
