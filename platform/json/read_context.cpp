// Failure places and the scalar readers of the strict decoder.
#include "platform/json/read_context.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <expected>
#include <string>
#include <system_error>
#include <type_traits>

#include "platform/json/number_text.hpp"
#include "platform/json/reader.hpp"
#include "platform/text/debug_quote.hpp"
#include "platform/text/trim.hpp"
#include "platform/text/utf8.hpp"

namespace morvane::json::detail {
namespace {

// Skipped values may nest; deeper input is refused rather than recursed into.
constexpr int kMaxSkipDepth = 512;

// How much of an offending token an error quotes.
constexpr std::size_t kMaxShownToken = 64;

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes of a bare token (a number or a literal, well-formed or not): not
// white space, a bracket, brace, comma, colon or quote.
constexpr std::array<bool, 256> kBare = [] {
  std::array<bool, 256> bare{};
  for (int c = 0; c < 256; ++c) {
    bare[c] = !is_space(static_cast<char>(c)) &&
              std::string_view("{}[],:\"").find(static_cast<char>(c)) == std::string_view::npos;
  }
  return bare;
}();
constexpr bool is_bare(char c) { return kBare[static_cast<unsigned char>(c)]; }

constexpr std::string_view kOutOfPlace =
    "malformed JSON: a comma, colon, bracket, brace or value is missing or out of place";

// A token from the text as an error quotes it: between backticks, control
// characters escaped, cut after kMaxShownToken bytes.
std::string shown(std::string_view token) {
  return "`" + text::debug_escaped(token, kMaxShownToken) + "`";
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of the escape "\uXXXX" at `p`, or -1 when it is not one.
long utf16_escape(const char* p, const char* end) {
  if (end - p < 6 || p[0] != '\\' || p[1] != 'u' || !std::all_of(p + 2, p + 6, is_hex)) return -1;
  return std::strtol(std::string(p + 2, 4).c_str(), nullptr, 16);
}

// The length of the well-formed escape at `p` (a backslash inside a
// string), as simdjson unescapes it: a surrogate only as a high one followed
// by a low one. 0 when it is not well-formed.
std::size_t escape_length(const char* p, const char* end) {
  if (end - p < 2) return 0;
  if (std::string_view("\"\\/bfnrt").find(p[1]) != std::string_view::npos) return 2;
  const long unit = utf16_escape(p, end);
  if (unit < 0xD800 || unit > 0xDFFF) return unit < 0 ? 0 : 6;
  if (unit >= 0xDC00) return 0;
  const long low = utf16_escape(p + 6, end);
  return low >= 0xDC00 && low <= 0xDFFF ? 12 : 0;
}

// The first fault over [0, stop) of those that the first pass refuses (a
// control character inside a string, a string left open) or reads otherwise
// than JSON (a backslash outside a string), and of a bad escape, which would
// come first inside the same string; read left to right as JSON reads the
// text. `stop` is where the first invalid UTF-8 byte stands, or the end.
FirstPassFault scan_first_pass(std::string_view text, std::size_t stop) {
  // Where the bare token that ends just before `i` starts; `i` if none.
  const auto token_before = [&](std::size_t i) {
    while (i > 0 && is_bare(text[i - 1])) --i;
    return i;
  };
  bool in_string = false;
  std::size_t string_at = 0;
  std::size_t string_end = std::string_view::npos;  // of the last string
  for (std::size_t i = 0; i < stop; ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (!in_string) {
      if (ch == '"') {
        // A string stuck to a token (`1"x"`) is where that token is
        // malformed, whatever the string holds; one stuck to a string is
        // out of place itself.
        if (const std::size_t token = token_before(i); token < i) {
          return {error_at(text, token, "malformed JSON: a string stuck to the token before it"),
                  token};
        }
        if (string_end != std::string_view::npos && i == string_end + 1) {
          return {error_at(text, i, "malformed JSON: a string stuck to the one before it"), i};
        }
        in_string = true;
        string_at = i;
      } else if (ch == '\\') {
        // So is a backslash stuck to one, which is then named at its start.
        const std::size_t token = token_before(i);
        return {error_at(text, token, "malformed JSON: a backslash outside a string"), token};
      }
    } else if (ch == '"') {
      in_string = false;
      string_end = i;
    } else if (ch < 0x20) {
      return {
          error_at(text, i, "control character " + shown(text.substr(i, 1)) + " inside a string"),
          string_at};
    } else if (ch == '\\') {
      const std::size_t length = escape_length(text.data() + i, text.data() + stop);
      if (length == 0) return {error_at(text, string_at, "invalid string escape"), string_at};
      i += length - 1;
    }
  }
  if (stop < text.size()) {
    return {error_at(text, stop, "invalid UTF-8"), in_string ? string_at : stop};
  }
  if (in_string) return {error_at(text, text.size(), "EOF while parsing a string"), string_at};
  return {error_at(text, text.size(), "EOF while parsing a value"), text.size()};
}

std::string located(std::string_view message, const char* begin, const char* where) {
  int line = 1;
  const char* line_start = begin;
  for (const char* p = begin; p != where; ++p) {
    if (*p == '\n') {
      ++line;
      line_start = p + 1;
    }
  }
  // Columns count characters, not bytes: continuation bytes are not counted.
  int column = 1;
  for (const char* p = line_start; p != where; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++column;
  }
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string integer_range(std::int64_t min, std::uint64_t max) {
  return fmt::format("an integer from {} to {}", min, max);
}

bool skip_nested(ReadContext& c, od::value& v, int depth) {
  if (depth > kMaxSkipDepth) return c.fail(ReadContext::start_of(v), "nesting too deep");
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
  return c.fail(ReadContext::start_of(v), "expected a value");
}

}  // namespace

bool ReadContext::fail(const char* where, std::string message) {
  where_ = where;
  message_ = std::move(message);
  return false;
}

bool ReadContext::fail_here(std::string message) { return fail(current(), std::move(message)); }

bool ReadContext::fail_simdjson(simdjson::error_code error) {
  if (error == simdjson::TAPE_ERROR || error == simdjson::INCORRECT_TYPE) {
    const char* at = current();
    if (at != end_ && *at == '\\') return fail(at, "malformed JSON: a backslash outside a string");
    return fail(at, std::string(kOutOfPlace));
  }
  return fail_here(simdjson::error_message(error));
}

bool ReadContext::fail_member(simdjson::error_code error) {
  if (error != simdjson::TAPE_ERROR && error != simdjson::INCORRECT_TYPE) {
    return fail_simdjson(error);
  }
  // The token before the fault, when it is a string: its closing quote.
  const char* close = current();
  while (close > begin_ && is_space(close[-1])) --close;
  if (close - begin_ < 2 || close[-1] != '"') return fail_simdjson(error);
  --close;
  // Its opening quote is the first one before that no backslash escapes.
  const char* open = close;
  do {
    --open;
    while (open > begin_ && *open != '"') --open;
    const char* backslashes = open;
    while (backslashes > begin_ && backslashes[-1] == '\\') --backslashes;
    if ((open - backslashes) % 2 == 0) break;
  } while (open > begin_);
  for (const char* p = open + 1; p < close; ++p) {
    if (*p != '\\') continue;
    const std::size_t length = escape_length(p, close);
    if (length == 0) return fail(open, "invalid string escape");
    p += length - 1;
  }
  return fail_simdjson(error);
}

bool ReadContext::fail_literal(const char* at, std::string_view token) {
  token = whole_token(at, token);
  if (token.data() + token.size() == end_ &&
      (token == "true" || token == "false" || token == "null")) {
    return fail(end_, std::string(kOutOfPlace));
  }
  return fail(at, "invalid literal " + shown(token));
}

std::string_view ReadContext::whole_token(const char* at, std::string_view token) const {
  token = text::without_trailing_space(token);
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

std::string_view ReadContext::scalar_token(od::value& v) const {
  return whole_token(start_of(v), v.raw_json_token());
}

template <class Unescape>
bool ReadContext::check_scalar(const char* at, std::string_view token, od::json_type kind,
                               Unescape&& unescape) {
  token = whole_token(at, token);
  switch (kind) {
    case od::json_type::boolean:
    case od::json_type::null:
      if (token == "true" || token == "false" || token == "null") return true;
      return fail(at, "invalid literal " + shown(token));
    case od::json_type::number:
      return is_json_number(token) || fail(at, "invalid number " + shown(token));
    case od::json_type::string: {
      std::string_view content;
      return plain_string(at + 1, content) || unescape() || fail(at, "invalid string escape");
    }
    default:
      return true;
  }
}

bool ReadContext::fail_type(od::value& v, od::json_type kind, std::string_view expected) {
  const char* at = start_of(v);
  const auto unescape = [&] {
    std::string_view content;
    return !v.get_string().get(content);
  };
  if (!check_scalar(at, v.raw_json_token(), kind, unescape)) return false;
  return fail(at, fmt::format("invalid type: {}, expected {}", kind_name(kind), expected));
}

bool ReadContext::fail_root_type(od::json_type kind, std::string_view expected) {
  const char* at = nullptr;
  if (doc_.current_location().get(at)) at = end_;
  std::string_view token;
  if (doc_.raw_json_token().get(token)) token = {};
  const auto unescape = [&] {
    std::string_view content;
    return !doc_.get_string().get(content);
  };
  if (!check_scalar(at, token, kind, unescape)) return false;
  return fail(at, fmt::format("invalid type: {}, expected {}", kind_name(kind), expected));
}

const char* ReadContext::current() {
  const char* at = nullptr;
  if (doc_.current_location().get(at)) return end_;
  return at;
}

const char* ReadContext::just_closed() {
  const char* p = current();
  while (p > begin_ && is_space(p[-1])) --p;
  return p > begin_ ? p - 1 : begin_;
}

ReadError ReadContext::error() const { return error_at(where_, message_); }

ReadError ReadContext::error_at(const char* where, std::string_view message) const {
  if (where == nullptr || where < begin_ || where > end_) where = end_;
  return ReadError{located(message, begin_, where), static_cast<std::size_t>(where - begin_)};
}

ReadError error_at(std::string_view text, std::size_t at, std::string message) {
  const char* begin = text.data();
  return ReadError{located(message, begin, begin + at), at};
}

FirstPassFault first_pass_fault(simdjson::padded_string_view text, simdjson::error_code error) {
  const std::string_view t(text.data(), text.size());
  switch (error) {
    case simdjson::UTF8_ERROR:
      return scan_first_pass(t, text::first_invalid_utf8(t));
    case simdjson::EMPTY:
    case simdjson::UNESCAPED_CHARS:
    case simdjson::UNCLOSED_STRING:
      return scan_first_pass(t, t.size());
    default:  // not about the text's content (its padding, its size)
      return {error_at(t, t.size(), simdjson::error_message(error)), 0};
  }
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
    return c.fail(token.data(), fmt::format("invalid type: floating point {}, expected {}",
                                            shown(token), integer_range(0, max)));
  }
  // A negative number fails, "-0" included: it is written as one.
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (token.front() == '-' || ec != std::errc{} || ptr != token.data() + token.size() ||
      value > max) {
    return c.fail(token.data(), fmt::format("invalid value: integer {}, expected {}", shown(token),
                                            integer_range(0, max)));
  }
  out = value;
  return true;
}

bool read_signed(ReadContext& c, od::value& v, std::int64_t min, std::int64_t max,
                 std::int64_t& out) {
  const auto range = [&] { return fmt::format("an integer from {} to {}", min, max); };
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::number) return c.fail_type(v, kind, range());
  const std::string_view token = c.scalar_token(v);
  if (!is_json_number(token)) return c.fail(token.data(), "invalid number " + shown(token));
  if (has_fraction_or_exponent(token)) {
    return c.fail(token.data(), fmt::format("invalid type: floating point {}, expected {}",
                                            shown(token), range()));
  }
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc{} || ptr != token.data() + token.size() || value < min || value > max) {
    return c.fail(token.data(),
                  fmt::format("invalid value: integer {}, expected {}", shown(token), range()));
  }
  out = value;
  return true;
}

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
  if (v.get_bool().get(out)) return c.fail_literal(ReadContext::start_of(v), c.scalar_token(v));
  return true;
}

bool read_string(ReadContext& c, od::value& v, std::string& out) {
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::string) return c.fail_type(v, kind, "a string");
  const char* at = ReadContext::start_of(v);
  std::string_view text;
  if (c.plain_string(at + 1, text)) {
    simdjson::ondemand::raw_json_string consumed;
    if (v.get_raw_json_string().get(consumed)) return c.fail(at, "invalid string");
  } else if (v.get_string().get(text)) {
    return c.fail(at, "invalid string escape");
  }
  out.assign(text);
  return true;
}

bool check_null(ReadContext& c, od::value& v, bool& null) {
  od::json_type kind;
  if (auto e = v.type().get(kind)) return c.fail_simdjson(e);
  null = false;
  if (kind != od::json_type::null) return true;
  bool is_null = false;
  if (v.is_null().get(is_null) || !is_null) {
    return c.fail_literal(ReadContext::start_of(v), c.scalar_token(v));
  }
  null = true;
  return true;
}

bool skip_value(ReadContext& c, od::value& v) { return skip_nested(c, v, 0); }

bool expect_end(ReadContext& c) {
  const char* at = nullptr;
  if (c.doc().current_location().get(at) == simdjson::OUT_OF_BOUNDS) return true;
  return c.fail(at, "trailing characters");
}

}  // namespace morvane::json::detail
