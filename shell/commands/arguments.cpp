#include "shell/commands/arguments.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "platform/json/number_text.hpp"
#include "platform/text/debug_quote.hpp"
#include "platform/text/trim.hpp"

namespace morvane::shell {

namespace arguments_detail {

namespace od = simdjson::ondemand;

namespace {

// A scalar token as simdjson hands it out runs up to the next token.
std::string_view number_token(od_value& v) { return text::without_trailing_space(v.raw_json_token()); }

bool is_integer_token(std::string_view token) {
  return json::detail::is_json_number(token) && !json::detail::has_fraction_or_exponent(token);
}

// How a decoder message names the value it was given.
std::string describe(od_value& v) {
  od::json_type kind;
  if (v.type().get(kind)) return "value";
  switch (kind) {
    case od::json_type::number: {
      const std::string_view token = number_token(v);
      if (is_integer_token(token)) return fmt::format("integer `{}`", token);
      if (!json::detail::is_json_number(token)) return fmt::format("number `{}`", token);
      return fmt::format("floating point `{}`", json::detail::nearest_double(token));
    }
    case od::json_type::string: {
      std::string_view text;
      if (v.get_string().get(text)) return "string";
      return text::debug_quoted(text);
    }
    case od::json_type::boolean: {
      bool b = false;
      if (v.get_bool().get(b)) return "boolean";
      return fmt::format("boolean `{}`", b);
    }
    case od::json_type::null:
      return "null";
    case od::json_type::array:
      return "sequence";
    case od::json_type::object:
      return "map";
  }
  return "value";
}

std::string wrong_type(od_value& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

bool is(od_value& v, od::json_type wanted) {
  od::json_type kind;
  return !v.type().get(kind) && kind == wanted;
}

template <class Int>
std::optional<std::string> decode_unsigned(od_value& v, Int& out, std::string_view type_name) {
  if (!is(v, od::json_type::number)) return wrong_type(v, type_name);
  const std::string_view token = number_token(v);
  if (!is_integer_token(token)) return wrong_type(v, type_name);
  const auto out_of_range = [&] {
    return fmt::format("invalid value: integer `{}`, expected {}", token, type_name);
  };
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || end != token.data() + token.size() ||
      value > std::numeric_limits<Int>::max())
    return out_of_range();
  out = static_cast<Int>(value);
  return std::nullopt;
}

template <class T>
std::optional<std::string> decode_list(od_value& v, std::vector<T>& out) {
  od::array items;
  if (!is(v, od::json_type::array) || v.get_array().get(items)) return wrong_type(v, "a sequence");
  out.clear();
  for (auto item : items) {
    od_value element;
    if (item.get(element)) return std::string("invalid sequence");
    if (auto failed = decode_value(element, out.emplace_back())) return failed;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> decode_value(od_value& v, std::string& out) {
  std::string_view text;
  if (!is(v, od::json_type::string)) return wrong_type(v, "a string");
  if (v.get_string().get(text)) return std::string("invalid string escape");
  out.assign(text);
  return std::nullopt;
}

std::optional<std::string> decode_value(od_value& v, std::optional<std::string>& out) {
  bool null = false;
  if (is(v, od::json_type::null) && !v.is_null().get(null) && null) {
    out.reset();
    return std::nullopt;
  }
  return decode_value(v, out.emplace());
}

std::optional<std::string> decode_value(od_value& v, std::uint8_t& out) {
  return decode_unsigned(v, out, "u8");
}

std::optional<std::string> decode_value(od_value& v, std::uint64_t& out) {
  return decode_unsigned(v, out, "u64");
}

std::optional<std::string> decode_value(od_value& v, std::vector<std::string>& out) {
  return decode_list(v, out);
}

std::optional<std::string> decode_value(od_value& v, std::vector<std::uint64_t>& out) {
  return decode_list(v, out);
}

std::string missing_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_key(std::string_view command, std::string_view key, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

od::parser& thread_parser() {
  thread_local od::parser parser;
  return parser;
}

}  // namespace arguments_detail

}  // namespace morvane::shell
