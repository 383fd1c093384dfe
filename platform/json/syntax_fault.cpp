// One left-to-right reading of the JSON grammar, for the place and kind of
// a text's first syntax fault.
#include "platform/json/syntax_fault.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/json/number_text.hpp"
#include "platform/text/debug_quote.hpp"
#include "platform/text/utf8.hpp"

namespace morvane::json::detail {
namespace {

constexpr std::size_t kMaxShownToken = 64;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of the escape "\uXXXX" at t[i], or -1 when it is not one.
long utf16_escape(std::string_view t, std::size_t i) {
  if (t.size() - i < 6 || t[i] != '\\' || t[i + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const char h = t[k];
    if (!is_hex(h)) return -1;
    unit = unit * 16 + (is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
  }
  return unit;
}

// The length of the well-formed escape at t[i] (a backslash inside a
// string), as the parser unescapes it: a surrogate only as a high one
// followed by a low one. 0 when it is not well-formed.
std::size_t escape_length(std::string_view t, std::size_t i) {
  if (t.size() - i < 2) return 0;
  if (std::string_view("\"\\/bfnrt").find(t[i + 1]) != std::string_view::npos) return 2;
  const long unit = utf16_escape(t, i);
  if (unit < 0xD800 || unit > 0xDFFF) return unit < 0 ? 0 : 6;
  if (unit >= 0xDC00) return 0;
  const long low = utf16_escape(t, i + 6);
  return low >= 0xDC00 && low <= 0xDFFF ? 12 : 0;
}

bool invalid_utf8_at(std::string_view t, std::size_t i) {
  return static_cast<unsigned char>(t[i]) >= 0x80 && text::utf8_sequence(t, i) < 0;
}

class Reading {
 public:
  explicit Reading(std::string_view t) : t_(t) {}

  std::optional<SyntaxFault> run() {
    std::vector<char> open;  // the closing bracket of each container left open
    Want want = Want::Value;
    const auto after_value = [&] { want = open.empty() ? Want::End : Want::CommaOrClose; };
    while (true) {
      while (i_ < t_.size() && is_space(t_[i_])) ++i_;
      if (i_ == t_.size()) {
        if (want == Want::End) return std::nullopt;
        if (open.empty()) return fault(i_, "EOF while parsing a value", i_);
        return fault(i_, std::string(kOutOfPlace), i_);
      }
      const char c = t_[i_];
      // Where a container may end, its closing bracket ends it.
      if ((want == Want::CommaOrClose || want == Want::KeyOrClose || want == Want::ValueOrClose) &&
          c == open.back()) {
        ++i_;
        open.pop_back();
        after_value();
        continue;
      }
      switch (want) {
        case Want::End:
          return fault(i_, "trailing characters", i_);
        case Want::Colon:
          if (c != ':') return out_of_place();
          ++i_;
          want = Want::Value;
          break;
        case Want::CommaOrClose:
          if (c != ',') return out_of_place();
          ++i_;
          want = open.back() == '}' ? Want::Key : Want::Value;
          break;
        case Want::Key:
        case Want::KeyOrClose:
          if (c != '"') return out_of_place();
          if (auto f = string()) return f;
          want = Want::Colon;
          break;
        case Want::Value:
        case Want::ValueOrClose:
          if (c == '{' || c == '[') {
            open.push_back(c == '{' ? '}' : ']');
            ++i_;
            want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
            break;
          }
          if (auto f = c == '"' ? string() : scalar()) return f;
          after_value();
          break;
      }
    }
  }

 private:
  enum class Want { Value, ValueOrClose, Key, KeyOrClose, Colon, CommaOrClose, End };

  SyntaxFault fault(std::size_t at, std::string message, std::size_t token) const {
    return {error_at(t_, at, std::move(message)), token};
  }

  // The byte at i_ cannot stand where it is: no token starts with it there.
  SyntaxFault out_of_place() const {
    if (t_[i_] == '\\') return fault(i_, "malformed JSON: a backslash outside a string", i_);
    if (invalid_utf8_at(t_, i_)) return fault(i_, "invalid UTF-8", i_);
    return fault(i_, std::string(kOutOfPlace), i_);
  }

  // The string whose opening quote is at i_; on success i_ is past it.
  std::optional<SyntaxFault> string() {
    const std::size_t open = i_;
    std::size_t i = i_ + 1;
    while (true) {
      if (i == t_.size()) return fault(i, "EOF while parsing a string", open);
      const auto c = static_cast<unsigned char>(t_[i]);
      if (c == '"') {
        i_ = i + 1;
        return std::nullopt;
      }
      if (c < 0x20) {
        return fault(i, "control character " + shown(t_.substr(i, 1)) + " inside a string", open);
      }
      if (c == '\\') {
        const std::size_t length = escape_length(t_, i);
        if (length == 0) return fault(open, "invalid string escape", open);
        i += length;
      } else if (c >= 0x80) {
        const int length = text::utf8_sequence(t_, i);
        if (length < 0) return fault(i, "invalid UTF-8", open);
        i += static_cast<std::size_t>(length);
      } else {
        ++i;
      }
    }
  }

  // The number or literal at i_ (any byte but a quote or an opening
  // bracket); on success i_ is past it.
  std::optional<SyntaxFault> scalar() {
    const char c = t_[i_];
    if (!is_bare(c) || c == '\\') return out_of_place();
    const std::size_t start = i_;
    std::size_t end = start;
    while (end < t_.size() && is_bare(t_[end])) ++end;
    const std::string_view run = t_.substr(start, end - start);
    // A string stuck to the run is part of the token, up to the quote that
    // closes it or the end of the text.
    std::size_t token_end = end;
    if (end < t_.size() && t_[end] == '"') {
      token_end = end + 1;
      while (token_end < t_.size() && t_[token_end] != '"') {
        token_end += t_[token_end] == '\\' ? 2 : 1;
      }
      token_end = std::min(token_end + 1, t_.size());
    }
    const bool whole = token_end == end;
    const std::string_view token = t_.substr(start, token_end - start);
    if (c == '-' || is_digit(c)) {
      if (whole && is_json_number(run)) {
        i_ = end;
        return std::nullopt;
      }
      // A prefix of a number lacks at most one digit.
      const auto viable = [](std::string_view p) {
        return is_json_number(p) || is_json_number(std::string(p) + "0");
      };
      return malformed(start, run, viable, "invalid number " + shown(token));
    }
    for (const std::string_view literal : {"true", "false", "null"}) {
      if (c != literal.front()) continue;
      if (whole && run == literal) {
        i_ = end;
        return std::nullopt;
      }
      const auto viable = [literal](std::string_view p) { return literal.starts_with(p); };
      return malformed(start, run, viable, "invalid literal " + shown(token));
    }
    return out_of_place();
  }

  // The malformed number or literal at `start`, whose bare bytes are `run`:
  // named by `message`, unless the byte where it goes wrong (the first one
  // that no prefix `viable` for its kind continues) is invalid UTF-8.
  template <class Viable>
  SyntaxFault malformed(std::size_t start, std::string_view run, Viable&& viable,
                        std::string message) const {
    const auto high = std::find_if(run.begin(), run.end(),
                                   [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
    const std::size_t at = start + static_cast<std::size_t>(high - run.begin());
    if (high != run.end() && invalid_utf8_at(t_, at) && viable(t_.substr(start, at - start))) {
      return fault(at, "invalid UTF-8", start);
    }
    return fault(start, std::move(message), start);
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

std::string located(std::string_view message, std::string_view text, std::size_t at) {
  int line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // Columns count characters, not bytes: continuation bytes are not counted.
  int column = 1;
  for (std::size_t i = line_start; i < at; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return fmt::format("{} at line {} column {}", message, line, column);
}

}  // namespace

std::optional<SyntaxFault> first_syntax_fault(std::string_view text) { return Reading(text).run(); }

ReadError error_at(std::string_view text, std::size_t at, std::string message) {
  return ReadError{located(message, text, at), at};
}

std::string shown(std::string_view token) {
  return "`" + text::debug_escaped(token, kMaxShownToken) + "`";
}

}  // namespace morvane::json::detail
