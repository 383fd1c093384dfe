/*
 * Reads the DayZ keyword tags: read_tags splits the keyword text at commas through for_each_tag,
 * matches each tag by exact text or by prefix, and passes numeric suffixes to read_tag_u8 or,
 * after replace_inf, to read_tag_float. read_tag_float checks the grammar itself, lets
 * std::from_chars produce the nearest float, and calls scientific_exponent only to choose infinity
 * or zero when from_chars reports out of range.
 */
#include "query/tags.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

namespace morvane::query {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// lower_word must already be lower case; only ASCII A to Z in text are folded.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

std::size_t count_digits(std::string_view s, std::size_t from) {
  std::size_t i = from;
  while (i < s.size() && is_digit(s[i])) ++i;
  return i - from;
}

// The decimal exponent of the first nonzero mantissa digit, with the written
// exponent added (saturated). Tells an overflow from an underflow.
long long scientific_exponent(std::string_view int_digits, std::string_view frac_digits,
                              std::string_view exp_text) {
  long long exp = 0;
  bool exp_negative = false;
  std::size_t i = 0;
  if (!exp_text.empty() && (exp_text[0] == '+' || exp_text[0] == '-')) {
    exp_negative = exp_text[0] == '-';
    i = 1;
  }
  for (; i < exp_text.size(); ++i) {
    // Growth stops once exp reaches a million, so a very long exponent saturates instead of
    // overflowing.
    if (exp < 1'000'000) exp = exp * 10 + (exp_text[i] - '0');
  }
  if (exp_negative) exp = -exp;
  // The exponent of a nonzero integer digit is its place from the end: "0120" finds index 1 of 4,
  // giving 4 - 1 - 1 = 2, as in 1.2e2.
  const auto nonzero_int = int_digits.find_first_not_of('0');
  if (nonzero_int != std::string_view::npos) {
    return static_cast<long long>(int_digits.size() - nonzero_int - 1) + exp;
  }
  const auto nonzero_frac = frac_digits.find_first_not_of('0');
  // Otherwise the first nonzero fraction digit decides: ".005" finds index 2, giving -3.
  return -static_cast<long long>(nonzero_frac + 1) + exp;
}

template <class F>
void for_each_tag(std::string_view keywords, F f) {
  // f is called at least once, and last is true only for the text after the final comma, so "a,b,"
  // yields "a", "b" and an empty last tag.
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = keywords.find(',', start);
    if (comma == std::string_view::npos) {
      f(keywords.substr(start), true);
      return;
    }
    f(keywords.substr(start, comma - start), false);
    start = comma + 1;
  }
}

}  // namespace

std::string replace_inf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t hit = text.find("inf", start);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(start, hit - start));
    out.append("-1");
    // The search resumes after each match, so "infinf" becomes "-1-1"; "infinity" becomes
    // "-1inity", which read_tag_float then rejects.
    start = hit + 3;
  }
  out.append(text.substr(start));
  return out;
}

std::optional<std::uint8_t> read_tag_u8(std::string_view text) {
  std::size_t i = !text.empty() && text[0] == '+' ? 1 : 0;
  // An empty text or a lone "+" has no digits.
  if (i == text.size()) return std::nullopt;
  unsigned value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // Checked after every digit, so unsigned never overflows: "0255" reads as 255, "256" fails.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

std::optional<float> read_tag_float(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  const std::string_view body = text.substr(i);
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    const float inf = std::numeric_limits<float>::infinity();
    return negative ? -inf : inf;
  }
  // A NaN carries no sign here, so "-nan" gives the same value as "nan".
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<float>::quiet_NaN();

  // Our own grammar check first: from_chars alone would take a prefix, hex
  // digits after "0x" up to the x, and "nan(...)".
  const std::size_t int_len = count_digits(text, i);
  const std::string_view int_digits = text.substr(i, int_len);
  i += int_len;
  std::string_view frac_digits;
  if (i < text.size() && text[i] == '.') {
    const std::size_t frac_len = count_digits(text, i + 1);
    frac_digits = text.substr(i + 1, frac_len);
    i += 1 + frac_len;
  }
  // A sign alone or a bare "." fails here.
  if (int_digits.empty() && frac_digits.empty()) return std::nullopt;
  std::string_view exp_text;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exp_len = count_digits(text, j);
    // An "e" without digits fails, so "1e" and "1e+" do not read.
    if (exp_len == 0) return std::nullopt;
    exp_text = text.substr(i + 1, j + exp_len - (i + 1));
    i = j + exp_len;
  }
  // Anything left over, such as blanks or hex letters, fails.
  if (i != text.size()) return std::nullopt;

  // from_chars takes no leading "+"; it rounds to the nearest float.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  float value = 0.0f;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the float range: the nearest float is infinity, or zero when
    // the value is too small.
    const bool huge = scientific_exponent(int_digits, frac_digits, exp_text) >= 0;
    const float magnitude = huge ? std::numeric_limits<float>::infinity() : 0.0f;
    return negative ? -magnitude : magnitude;
  }
  if (ec != std::errc{} || ptr != last) return std::nullopt;
  return value;
}

TagFields read_tags(std::string_view keywords) {
  TagFields fields;
  // The flags are set before the value is read, so a failing first value still blocks later tags
  // of that prefix.
  bool queue_seen = false;
  bool day_seen = false;
  bool night_seen = false;
  for_each_tag(keywords, [&](std::string_view tag, bool last) {
    if (tag == "no3rd") fields.is_1pp = true;
    if (tag == "mod") fields.modded = true;
    if (!queue_seen && tag.starts_with("lqs")) {
      queue_seen = true;
      fields.queue = read_tag_u8(tag.substr(3)).value_or(0);
    }
    if (!day_seen && tag.starts_with("etm")) {
      day_seen = true;
      fields.day_factor = read_tag_float(replace_inf(tag.substr(3))).value_or(0.0f);
    }
    // "entm" does not start with "etm", so the day and night prefixes never claim the same tag.
    if (!night_seen && tag.starts_with("entm")) {
      night_seen = true;
      fields.night_factor = read_tag_float(replace_inf(tag.substr(4))).value_or(0.0f);
    }
    // The last tag also passes every rule above, so a final "no3rd" both sets is_1pp and becomes
    // the time.
    if (last) fields.time = std::string(tag);
  });
  return fields;
}

}  // namespace morvane::query
