// Failure places and the scalar readers of the strict decoder.
#include "platform/json/read_context.hpp"

#include <algorithm>

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <expected>
#include <string>
#include <system_error>
#include <type_traits>

#include "platform/json/number_text.hpp"
#include "platform/json/reader.hpp"
#include "platform/text/trim.hpp"

namespace morvane::json::detail {
namespace {

// Skipped values may nest; deeper input is refused rather than recursed into.
constexpr int kMaxSkipDepth = 512;

// Takes a signed minimum and an unsigned maximum so that one helper can print both 0 and the full
// uint64 maximum in the unsigned reader's messages.
std::string integer_range(std::int64_t min, std::uint64_t max) {
  return fmt::format("an integer from {} to {}", min, max);
}

// Consumes a value of any kind while still validating it. Each object or array level adds one to
// `depth`, so input nested past 512 levels fails here instead of growing the stack. Strings are
// unescaped into a discarded buffer and number texts are only checked against the grammar, so a
// malformed token inside a skipped value still fails.
bool skip_nested(ReadContext& c, od::value& v, int depth) {
  if (depth > kMaxSkipDepth) return c.fail_value(ReadContext::start_of(v), "nesting too deep");
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  switch (kind) {
    case od::json_type::object: {
      return for_each_field(c, v, [&](std::string_view, const char*, od::value& value) {
        return skip_nested(c, value, depth + 1);
      });
    }
    case od::json_type::array:
      return for_each_element(
          c, v, [&](od::value& element) { return skip_nested(c, element, depth + 1); });
    case od::json_type::string: {
      std::string discard;
      return read_string(c, v, discard);
    }
    case od::json_type::number: {
      const std::string_view token = c.scalar_token(v);
      if (!is_json_number(token)) return c.fail(token.data(), "invalid number " + shown(token));
      return true;
    }
    case od::json_type::boolean: {
      bool discard;
      return read_bool(c, v, discard);
    }
    case od::json_type::null: {
      bool null;
      return check_null(c, v, null);
    }
  }
  // Reached only for a kind that the switch does not list.
  return c.fail(ReadContext::start_of(v), "expected a value");
}

}  // namespace

// Records the place and the message of the failure and returns false, so a caller can write
// `return c.fail(...)`. It clears the value flag, which fail_value sets again afterwards.
bool ReadContext::fail(const char* where, std::string message) {
  where_ = where;
  message_ = std::move(message);
  about_a_value_ = false;
  return false;
}

bool ReadContext::fail_value(const char* where, std::string message) {
  fail(where, std::move(message));
  about_a_value_ = true;
  return false;
}

// A tape error and an incorrect type are both reported with the fixed out-of-place text at the
// current position. Any other error carries simdjson's own message.
bool ReadContext::fail_simdjson(simdjson::error_code error) {
  if (error == simdjson::TAPE_ERROR || error == simdjson::INCORRECT_TYPE) {
    return fail(current(), std::string(kOutOfPlace));
  }
  return fail(current(), simdjson::error_message(error));
}

// raw_json_token can stop before the end of a run of bare bytes. When the byte after the token is
// bare, the token is widened to the whole run, so the reported text covers everything that was
// read. It is only ever widened, never shortened.
std::string_view ReadContext::scalar_token(od::value& v) const {
  const char* at = start_of(v);
  std::string_view token = text::without_trailing_space(v.raw_json_token());
  // The usual case: no byte of a bare token follows it.
  const char* after = at + token.size();
  if (after >= end_ || !is_bare(*after)) return token;
  const char* bare_end = at;
  while (bare_end < end_ && is_bare(*bare_end)) ++bare_end;
  if (static_cast<std::size_t>(bare_end - at) > token.size()) {
    token = std::string_view(at, static_cast<std::size_t>(bare_end - at));
  }
  return token;
}

// Produces, for example, "invalid type: string, expected a boolean" at the start of the value.
bool ReadContext::fail_type(od::value& v, od::json_type kind, std::string_view expected) {
  return fail_value(start_of(v),
                    fmt::format("invalid type: {}, expected {}", kind_name(kind), expected));
}

// Falls back to the end of the text when the document cannot report its location.
bool ReadContext::fail_root_type(od::json_type kind, std::string_view expected) {
  const char* at = nullptr;
  if (doc_.current_location().get(at)) at = end_;
  return fail_value(at, fmt::format("invalid type: {}, expected {}", kind_name(kind), expected));
}

const char* ReadContext::current() {
  const char* at = nullptr;
  if (doc_.current_location().get(at)) return end_;
  return at;
}

// Steps back over the whitespace before the current position and returns the byte just before it,
// that is, the last byte of what was just closed. For "{}  " with the position at the end, it
// returns the '}'. It never goes before begin_.
const char* ReadContext::just_closed() {
  const char* p = current();
  while (p > begin_ && is_space(p[-1])) --p;
  return p > begin_ ? p - 1 : begin_;
}

ReadError ReadContext::error() const { return error_at(where_, message_); }

// A null place, or one outside [begin_, end_], is moved to end_, so the offset that is passed on
// is never negative and never past the text.
ReadError ReadContext::error_at(const char* where, std::string_view message) const {
  if (where == nullptr || where < begin_ || where > end_) where = end_;
  return detail::error_at(std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)),
                          static_cast<std::size_t>(where - begin_), std::string(message));
}

std::string_view kind_name(od::json_type kind) {
  switch (kind) {
    case od::json_type::object:
      return "object";
    case od::json_type::array:
      return "array";
    case od::json_type::string:
      return "string";
    case od::json_type::number:
      return "number";
    case od::json_type::boolean:
      return "boolean";
    case od::json_type::null:
      return "null";
  }
  return "value";
}

bool read_unsigned(ReadContext& c, od::value& v, std::uint64_t max, std::uint64_t& out) {
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::number) return c.fail_type(v, kind, integer_range(0, max));
  // Up to 19 digits cannot overflow uint64, because 10^19 − 1 is below 2^64. A value that is over
  // `max` leaves this path and is rejected by the checks further down. A leading zero such as "01"
  // also skips this path and fails the grammar check.
  const std::string_view token = c.scalar_token(v);
  // The usual case: plain digits without a leading zero (the grammar
  // checks below would all pass), read at once.
  if (token.size() <= 19 && (token.size() == 1 || token.front() != '0') &&
      std::all_of(token.begin(), token.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    std::uint64_t value = 0;
    for (const char ch : token) value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    if (value <= max) {
      out = value;
      return true;
    }
  }
  if (!is_json_number(token)) return c.fail(token.data(), "invalid number " + shown(token));
  if (has_fraction_or_exponent(token)) {
    return c.fail_value(token.data(), fmt::format("invalid type: floating point {}, expected {}",
                                                  shown(token), integer_range(0, max)));
  }
  // A negative number fails, "-0" included: it is written as one.
  std::uint64_t value = 0;
  // Parsing as unsigned rejects a leading '-' with an error code. A token of 20 or more digits
  // above 2^64 − 1 reports out of range. Both cases end up in the same value error.
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (token.front() == '-' || ec != std::errc{} || ptr != token.data() + token.size() ||
      value > max) {
    return c.fail_value(token.data(), fmt::format("invalid value: integer {}, expected {}",
                                                  shown(token), integer_range(0, max)));
  }
  out = value;
  return true;
}

// "-0" parses as 0 and is accepted here, unlike in read_unsigned.
bool read_signed(ReadContext& c, od::value& v, std::int64_t min, std::int64_t max,
                 std::int64_t& out) {
  const auto range = [&] { return fmt::format("an integer from {} to {}", min, max); };
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::number) return c.fail_type(v, kind, range());
  const std::string_view token = c.scalar_token(v);
  if (!is_json_number(token)) return c.fail(token.data(), "invalid number " + shown(token));
  if (has_fraction_or_exponent(token)) {
    return c.fail_value(token.data(), fmt::format("invalid type: floating point {}, expected {}",
                                                  shown(token), range()));
  }
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc{} || ptr != token.data() + token.size() || value < min || value > max) {
    return c.fail_value(
        token.data(), fmt::format("invalid value: integer {}, expected {}", shown(token), range()));
  }
  out = value;
  return true;
}

// Converts the text itself once through nearest_float or nearest_double, with no range check: a
// value too large becomes an infinity and a value too small becomes a zero, each keeping its sign.
template <class F>
bool read_floating(ReadContext& c, od::value& v, F& out) {
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::number) return c.fail_type(v, kind, "a number");
  const std::string_view token = c.scalar_token(v);
  if (!is_json_number(token)) return c.fail(token.data(), "invalid number " + shown(token));
  if constexpr (std::is_same_v<F, float>) {
    out = nearest_float(token);
  } else {
    out = nearest_double(token);
  }
  return true;
}

bool read_float(ReadContext& c, od::value& v, float& out) { return read_floating(c, v, out); }
bool read_double(ReadContext& c, od::value& v, double& out) { return read_floating(c, v, out); }

bool read_bool(ReadContext& c, od::value& v, bool& out) {
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::boolean) return c.fail_type(v, kind, "a boolean");
  // A token typed as boolean that get_bool rejects is reported as an invalid literal that shows
  // its text.
  if (v.get_bool().get(out)) {
    return c.fail(ReadContext::start_of(v), "invalid literal " + shown(c.scalar_token(v)));
  }
  return true;
}

bool read_string(ReadContext& c, od::value& v, std::string& out) {
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::string) return c.fail_type(v, kind, "a string");
  const char* at = ReadContext::start_of(v);
  std::string_view text;
  // When plain_string accepts the text after the opening quote, that text is used as it is, and
  // get_raw_json_string only advances the value past the string. Otherwise get_string unescapes
  // it, and a bad escape fails there.
  if (c.plain_string(at + 1, text)) {
    simdjson::ondemand::raw_json_string consumed;
    if (v.get_raw_json_string().get(consumed)) return c.fail(at, "invalid string");
  } else if (v.get_string().get(text)) {
    return c.fail(at, "invalid string escape");
  }
  out.assign(text);
  return true;
}

// Any kind other than null succeeds with `null` set to false, leaving the value unread. A
// null-typed token must also pass is_null, or it fails as an invalid literal.
bool check_null(ReadContext& c, od::value& v, bool& null) {
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  null = false;
  if (kind != od::json_type::null) return true;
  bool is_null = false;
  if (v.is_null().get(is_null) || !is_null) {
    return c.fail(ReadContext::start_of(v), "invalid literal " + shown(c.scalar_token(v)));
  }
  null = true;
  return true;
}

bool skip_value(ReadContext& c, od::value& v) { return skip_nested(c, v, 0); }

bool expect_end(ReadContext& c) {
  const char* at = nullptr;
  // OUT_OF_BOUNDS means the document has been read to its end. Any other result, including a valid
  // location, means text follows, and the failure is reported at that place.
  if (c.doc().current_location().get(at) == simdjson::OUT_OF_BOUNDS) return true;
  return c.fail(at, "trailing characters");
}

}  // namespace morvane::json::detail
