#include "shell/commands/arguments.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <limits>

namespace morvane::shell {

struct Arguments::Parsed {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  bool has_object = false;
};

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

std::string missing(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid(std::string_view command, std::string_view key, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

// How a decoder message names the value it was given.
std::string describe(element value) {
  switch (value.type()) {
    case element_type::INT64:
      return fmt::format("integer `{}`", int64_t(value));
    case element_type::UINT64:
      return fmt::format("integer `{}`", uint64_t(value));
    case element_type::DOUBLE:
      return fmt::format("floating point `{}`", double(value));
    case element_type::STRING: {
      std::string quoted = "\"";
      for (char c : std::string_view(value)) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
      }
      return quoted + "\"";
    }
    case element_type::BOOL:
      return fmt::format("boolean `{}`", bool(value));
    case element_type::NULL_VALUE:
      return "null";
    case element_type::ARRAY:
      return "sequence";
    case element_type::OBJECT:
      return "map";
  }
  return "value";
}

std::string wrong_type(element value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

ArgResult<std::string> decode_string(element value) {
  std::string_view s;
  if (value.get(s) != simdjson::SUCCESS) return std::unexpected(wrong_type(value, "a string"));
  return std::string(s);
}

template <class Int>
ArgResult<Int> decode_unsigned(element value, std::string_view type_name) {
  if (value.is_int64()) {
    const std::int64_t v = int64_t(value);
    if (v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<Int>::max())
      return static_cast<Int>(v);
    return std::unexpected(
        fmt::format("invalid value: integer `{}`, expected {}", v, type_name));
  }
  if (value.is_uint64()) {
    const std::uint64_t v = uint64_t(value);
    if (v <= std::numeric_limits<Int>::max()) return static_cast<Int>(v);
    return std::unexpected(
        fmt::format("invalid value: integer `{}`, expected {}", v, type_name));
  }
  return std::unexpected(wrong_type(value, type_name));
}

template <class T, class Decode>
ArgResult<std::vector<T>> decode_list(element value, Decode decode) {
  simdjson::dom::array items;
  if (value.get(items) != simdjson::SUCCESS)
    return std::unexpected(wrong_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(items.size());
  for (element item : items) {
    auto decoded = decode(item);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    out.push_back(std::move(*decoded));
  }
  return out;
}

}  // namespace

Arguments::Arguments() : parsed_(std::make_shared<Parsed>()) {}

Arguments Arguments::parse(std::string_view json) {
  auto parsed = std::make_shared<Parsed>();
  simdjson::dom::object object;
  if (parsed->parser.parse(json.data(), json.size(), true).get(object) == simdjson::SUCCESS) {
    parsed->object = object;
    parsed->has_object = true;
  }
  Arguments args;
  args.parsed_ = std::move(parsed);
  return args;
}

namespace {

// The value under `key`, or null when the key is absent. A repeated key
// yields its first value.
std::optional<element> lookup(const Arguments::Parsed& parsed, std::string_view key) {
  if (!parsed.has_object) return std::nullopt;
  element value;
  if (parsed.object.at_key(key).get(value) != simdjson::SUCCESS) return std::nullopt;
  return value;
}

template <class T, class Decode>
ArgResult<T> required(const Arguments::Parsed& parsed, std::string_view command,
                      std::string_view key, Decode decode) {
  auto value = lookup(parsed, key);
  if (!value) return std::unexpected(missing(command, key));
  auto decoded = decode(*value);
  if (!decoded) return std::unexpected(invalid(command, key, decoded.error()));
  return std::move(*decoded);
}

}  // namespace

ArgResult<std::string> Arguments::string(std::string_view command, std::string_view key) const {
  return required<std::string>(*parsed_, command, key, decode_string);
}

ArgResult<std::optional<std::string>> Arguments::optional_string(std::string_view command,
                                                                 std::string_view key) const {
  auto value = lookup(*parsed_, key);
  if (!value || value->is_null()) return std::optional<std::string>();
  auto decoded = decode_string(*value);
  if (!decoded) return std::unexpected(invalid(command, key, decoded.error()));
  return std::optional<std::string>(std::move(*decoded));
}

ArgResult<std::uint8_t> Arguments::u8(std::string_view command, std::string_view key) const {
  return required<std::uint8_t>(*parsed_, command, key,
                                [](element v) { return decode_unsigned<std::uint8_t>(v, "u8"); });
}

ArgResult<std::vector<std::string>> Arguments::string_list(std::string_view command,
                                                           std::string_view key) const {
  return required<std::vector<std::string>>(
      *parsed_, command, key, [](element v) { return decode_list<std::string>(v, decode_string); });
}

ArgResult<std::vector<std::uint64_t>> Arguments::u64_list(std::string_view command,
                                                          std::string_view key) const {
  return required<std::vector<std::uint64_t>>(*parsed_, command, key, [](element v) {
    return decode_list<std::uint64_t>(
        v, [](element item) { return decode_unsigned<std::uint64_t>(item, "u64"); });
  });
}

}  // namespace morvane::shell
