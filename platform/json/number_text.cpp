// JSON number grammar and once-rounded conversion of number texts.
#include "platform/json/number_text.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace morvane::json::detail {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a number that std::from_chars reports out of range: true when its
// magnitude is large (overflow), false when it is tiny (underflow). The
// decimal exponent of the leading nonzero digit tells the two apart; the
// ranges of float and double both lie far from 10^0 on either side.
bool magnitude_is_large(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::int64_t lead_exp = 0;
  bool found = false;
  std::int64_t int_digits = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    if (found || s[i] != '0') {
      found = true;
      ++int_digits;
    }
  }
  if (found) {
    lead_exp = int_digits - 1;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::int64_t pos = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
      ++pos;
      if (!found && s[i] != '0') {
        found = true;
        lead_exp = -pos;
      }
    }
  }
  if (!found) return false;  // zero never overflows
  std::int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    for (; i < s.size() && is_digit(s[i]); ++i) {
      if (exp < 1'000'000'000) exp = exp * 10 + (s[i] - '0');  // saturates
    }
    if (negative) exp = -exp;
  }
  return lead_exp + exp >= 0;
}

template <class F>
F nearest(std::string_view s) {
  F value{};
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    const bool negative = !s.empty() && s.front() == '-';
    const F magnitude = magnitude_is_large(s) ? std::numeric_limits<F>::infinity() : F{0};
    return negative ? -magnitude : magnitude;
  }
  return value;
}

}  // namespace

bool is_json_number(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && s[i] == '-') ++i;
  if (i >= n) return false;
  if (s[i] == '0') {
    ++i;
  } else if (is_digit(s[i])) {
    while (i < n && is_digit(s[i])) ++i;
  } else {
    return false;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (i >= n || !is_digit(s[i])) return false;
    while (i < n && is_digit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !is_digit(s[i])) return false;
    while (i < n && is_digit(s[i])) ++i;
  }
  return i == n;
}

bool has_fraction_or_exponent(std::string_view s) {
  for (const char c : s) {
    if (c == '.' || c == 'e' || c == 'E') return true;
  }
  return false;
}

float nearest_float(std::string_view s) { return nearest<float>(s); }
double nearest_double(std::string_view s) { return nearest<double>(s); }

}  // namespace morvane::json::detail
