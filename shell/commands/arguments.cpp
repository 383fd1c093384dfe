/*
 * Decodes one command argument value from a JSON walk into a string, optional string, u8, u64 or
 * list of these. Every decoder returns false only when the walk itself fails. A value of the wrong
 * type or out of range instead sets `failure` to a message placed at the value and returns true,
 * so the walk can finish and the command can be rejected with that text. `missing_key` and
 * `invalid_key` format the command-level errors built from these failures.
 */
#include "shell/commands/arguments.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "platform/json/number_text.hpp"
#include "platform/text/debug_quote.hpp"

namespace morvane::shell {

namespace arguments_detail {

namespace {

using json::Kind;

// Only the absence of a fraction or exponent is checked, so "-3" counts as an integer and "1e2"
// does not.
bool is_integer_token(std::string_view token) {
  return !json::detail::has_fraction_or_exponent(token);
}

// Sets `failure` to "invalid type: <what v is>, expected <expected>" at v,
// consuming v.
bool wrong_type(Value& v, Kind kind, std::string_view expected,
                std::optional<std::string>& failure) {
  std::string what;
  // Number, string and boolean are consumed by reading them; null, array and object are consumed
  // by the skip below.
  switch (kind) {
    case Kind::Number: {
      std::string_view token;
      if (!v.number(token)) return false;
      what = is_integer_token(token)
                 ? fmt::format("integer `{}`", token)
                 : fmt::format("floating point `{}`", json::detail::nearest_double(token));
      break;
    }
    case Kind::String: {
      std::string text;
      if (!v.string(text)) return false;
      what = text::debug_quoted(text);
      break;
    }
    case Kind::Boolean: {
      bool b = false;
      if (!v.boolean(b)) return false;
      what = fmt::format("boolean `{}`", b);
      break;
    }
    case Kind::Null:
      what = "null";
      break;
    case Kind::Array:
      what = "sequence";
      break;
    case Kind::Object:
      what = "map";
      break;
  }
  if ((kind == Kind::Null || kind == Kind::Array || kind == Kind::Object) && !v.skip())
    return false;
  // For example, a string where a u8 was expected becomes "invalid type: " followed by the quoted
  // string, then ", expected u8".
  failure = v.placed(fmt::format("invalid type: {}, expected {}", what, expected));
  return true;
}

template <class Int>
bool decode_unsigned(Value& v, Int& out, std::string_view type_name,
                     std::optional<std::string>& failure) {
  Kind kind;
  if (!v.kind(kind)) return false;
  if (kind != Kind::Number) return wrong_type(v, kind, type_name, failure);
  std::string_view token;
  if (!v.number(token)) return false;
  // A fraction or exponent is a type fault, even when the value is whole, as with 1e2.
  if (!is_integer_token(token)) {
    failure = v.placed(fmt::format("invalid type: floating point `{}`, expected {}",
                                   json::detail::nearest_double(token), type_name));
    return true;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // from_chars into uint64 rejects a sign and overflow, so "-3" and 18446744073709551616 fail
  // here, and 256 passes from_chars but exceeds a u8's 255; each gives "invalid value: integer
  // `…`".
  if (ec != std::errc() || end != token.data() + token.size() ||
      value > std::numeric_limits<Int>::max()) {
    failure = v.placed(fmt::format("invalid value: integer `{}`, expected {}", token, type_name));
    return true;
  }
  out = static_cast<Int>(value);
  return true;
}

template <class T>
bool decode_list(Value& v, std::vector<T>& out, std::optional<std::string>& failure) {
  Kind kind;
  if (!v.kind(kind)) return false;
  if (kind != Kind::Array) return wrong_type(v, kind, "a sequence", failure);
  // Clearing first makes the list hold only this value's elements, whatever `out` held before.
  out.clear();
  // After the first element that does not fit, the rest is only checked.
  return v.elements([&](Value& element) {
    if (failure) return element.skip();
    // The element is appended before decoding, so a failing element leaves a default entry at the
    // end of `out`; a `failure` already set on entry makes every element be skipped.
    return decode_value(element, out.emplace_back(), failure);
  });
}

}  // namespace

bool decode_value(Value& v, std::string& out, std::optional<std::string>& failure) {
  Kind kind;
  if (!v.kind(kind)) return false;
  if (kind != Kind::String) return wrong_type(v, kind, "a string", failure);
  return v.string(out);
}

bool decode_value(Value& v, std::optional<std::string>& out, std::optional<std::string>& failure) {
  Kind kind;
  if (!v.kind(kind)) return false;
  // Only null clears the value; any other kind must be a string, so a wrong kind reports "expected
  // a string".
  if (kind == Kind::Null) {
    out.reset();
    return v.skip();
  }
  return decode_value(v, out.emplace(), failure);
}

bool decode_value(Value& v, std::uint8_t& out, std::optional<std::string>& failure) {
  return decode_unsigned(v, out, "u8", failure);
}

bool decode_value(Value& v, std::uint64_t& out, std::optional<std::string>& failure) {
  return decode_unsigned(v, out, "u64", failure);
}

bool decode_value(Value& v, std::vector<std::string>& out, std::optional<std::string>& failure) {
  return decode_list(v, out, failure);
}

bool decode_value(Value& v, std::vector<std::uint64_t>& out, std::optional<std::string>& failure) {
  return decode_list(v, out, failure);
}

std::string missing_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_key(std::string_view command, std::string_view key, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

}  // namespace arguments_detail

}  // namespace morvane::shell
