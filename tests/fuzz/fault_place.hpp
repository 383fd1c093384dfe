#pragma once
// An independent reading of where a JSON text's first fault stands, and the
// check that a reader error names a place that agrees with it.
//
// The reading walks the text once, left to right, as the JSON grammar reads
// it (strings with their escapes and surrogate pairs, numbers, literals,
// objects, arrays, one value, white space around it), and stops at the
// first byte that cannot continue a well-formed text: the fault. The token
// of the fault is where the malformed token it belongs to starts (a string's
// opening quote, a number or literal's first byte, or a run of bytes stuck
// to a complete number or literal, as in `1x` or `truex`); elsewhere it is
// the fault itself (a quote stuck to a bare token belongs to it: simdjson
// reads `1"x"` as one token).
//
// A reader error then holds when its place is before the fault's token and
// it says what is wrong with a well-formed value there (a type, a range, a
// length, a missing or repeated field), or when its place lies from the
// fault's token to the fault and it says the text is malformed. A text with
// no fault may only fail for what its values are.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fuzz/fuzz_check.hpp"

namespace morvane::fuzz {

struct FaultPlace {
  bool well_formed = false;
  std::size_t fault = 0;  // byte offset
  std::size_t token = 0;  // byte offset, at most `fault`
};

namespace fault_place_detail {

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// A byte that belongs to a bare token: neither white space, nor a bracket,
// brace, comma, colon or quote.
constexpr bool is_bare(char c) {
  return !is_space(c) && std::string_view("{}[],:\"").find(c) == std::string_view::npos;
}

class Reading {
 public:
  explicit Reading(std::string_view t) : t_(t) {}

  FaultPlace run() {
    std::vector<char> open;  // '{' or '['
    Want want = Want::Value;
    while (true) {
      while (i_ < t_.size() && is_space(t_[i_])) ++i_;
      if (i_ == t_.size()) {
        if (want == Want::End) return {true, i_, i_};
        return fault_here();
      }
      const char c = t_[i_];
      switch (want) {
        case Want::Value:
        case Want::ValueOrClose:
          if (want == Want::ValueOrClose && c == ']') {
            ++i_;
            open.pop_back();
            want = after_value(open);
            break;
          }
          if (c == '{' || c == '[') {
            open.push_back(c);
            ++i_;
            want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
            break;
          }
          if (!scalar()) return fault_;
          want = after_value(open);
          break;
        case Want::KeyOrClose:
        case Want::Key:
          if (want == Want::KeyOrClose && c == '}') {
            ++i_;
            open.pop_back();
            want = after_value(open);
            break;
          }
          if (c != '"' || !string()) return c == '"' ? fault_ : fault_here();
          want = Want::Colon;
          break;
        case Want::Colon:
          if (c != ':') return fault_here();
          ++i_;
          want = Want::Value;
          break;
        case Want::CommaOrClose:
          if (c == ',') {
            ++i_;
            want = open.back() == '{' ? Want::Key : Want::Value;
          } else if (c == (open.back() == '{' ? '}' : ']')) {
            ++i_;
            open.pop_back();
            want = after_value(open);
          } else {
            return fault_here();
          }
          break;
        case Want::End:
          return fault_here();
      }
    }
  }

 private:
  enum class Want { Value, ValueOrClose, KeyOrClose, Key, Colon, CommaOrClose, End };

  static Want after_value(const std::vector<char>& open) {
    return open.empty() ? Want::End : Want::CommaOrClose;
  }

  // A fault at the current byte: inside the bare token it is stuck to (a
  // quote stuck to one, too: simdjson reads `1"x"` as one token), or on its
  // own.
  FaultPlace fault_here() {
    std::size_t token = i_;
    if (i_ < t_.size() && (is_bare(t_[i_]) || t_[i_] == '"')) {
      while (token > 0 && is_bare(t_[token - 1])) --token;
    }
    return {false, i_, token};
  }
  bool fail_in(std::size_t token) {
    fault_ = {false, i_, token};
    return false;
  }

  bool scalar() {
    const char c = t_[i_];
    if (c == '"') return string();
    if (c == '-' || is_digit(c)) return number();
    for (std::string_view literal : {"true", "false", "null"}) {
      if (c != literal[0]) continue;
      const std::size_t start = i_;
      for (const char want : literal) {
        if (i_ == t_.size() || t_[i_] != want) return fail_in(start);
        ++i_;
      }
      return true;
    }
    fault_ = fault_here();
    return false;
  }

  bool number() {
    const std::size_t start = i_;
    if (t_[i_] == '-') ++i_;
    if (i_ < t_.size() && t_[i_] == '0') {
      ++i_;
    } else if (i_ < t_.size() && is_digit(t_[i_])) {
      while (i_ < t_.size() && is_digit(t_[i_])) ++i_;
    } else {
      return fail_in(start);
    }
    if (i_ < t_.size() && t_[i_] == '.') {
      ++i_;
      if (i_ == t_.size() || !is_digit(t_[i_])) return fail_in(start);
      while (i_ < t_.size() && is_digit(t_[i_])) ++i_;
    }
    if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
      ++i_;
      if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
      if (i_ == t_.size() || !is_digit(t_[i_])) return fail_in(start);
      while (i_ < t_.size() && is_digit(t_[i_])) ++i_;
    }
    return true;
  }

  // The code unit of "\uXXXX" at i_, advancing past it; -1 (not advancing
  // past the bad byte) when it is not one.
  long unit() {
    if (i_ + 1 >= t_.size() || t_[i_] != '\\' || t_[i_ + 1] != 'u') return -1;
    long value = 0;
    for (std::size_t k = 2; k < 6; ++k) {
      if (i_ + k >= t_.size() || !is_hex(t_[i_ + k])) {
        i_ += k;
        return -1;
      }
      const char h = t_[i_ + k];
      value = value * 16 + (is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
    }
    i_ += 6;
    return value;
  }

  bool string() {
    const std::size_t start = i_++;
    while (true) {
      if (i_ == t_.size()) return fail_in(start);
      const auto c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return fail_in(start);
      if (c != '\\') {
        ++i_;
        continue;
      }
      if (i_ + 1 < t_.size() &&
          std::string_view("\"\\/bfnrt").find(t_[i_ + 1]) != std::string_view::npos) {
        i_ += 2;
        continue;
      }
      if (i_ + 1 == t_.size() || t_[i_ + 1] != 'u') {
        ++i_;
        return fail_in(start);
      }
      const long high = unit();
      if (high < 0 || (high >= 0xDC00 && high <= 0xDFFF)) return fail_in(start);
      if (high >= 0xD800 && high <= 0xDBFF) {
        const long low = unit();
        if (low < 0xDC00 || low > 0xDFFF) return fail_in(start);
      }
    }
  }

  std::string_view t_;
  std::size_t i_ = 0;
  FaultPlace fault_;
};

// Line and column of a byte offset, as the reader counts them: lines from 1
// after each line feed, columns from 1 in characters (continuation bytes of
// UTF-8 are not counted).
inline std::pair<long, long> line_column(std::string_view text, std::size_t at) {
  long line = 1;
  long column = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

// Errors about what a well-formed value is, not about the text's form.
inline bool about_a_value(std::string_view message) {
  for (std::string_view start : {"invalid type:", "invalid value:", "invalid length ",
                                 "missing field ", "duplicate field "}) {
    if (message.starts_with(start)) return true;
  }
  return false;
}

// Errors about a limit of the reader's, which any text may meet.
inline bool about_a_limit(std::string_view message) {
  return message.starts_with("nesting too deep") || message.find("too deep") != message.npos;
}

}  // namespace fault_place_detail

inline FaultPlace first_fault(std::string_view text) {
  return fault_place_detail::Reading(text).run();
}

// Checks the place and kind of `message`, a reader error over `text`,
// against the first fault of the independent reading.
inline void check_fault_place(std::string_view text, std::string_view message) {
  namespace d = fault_place_detail;
  const std::size_t at = message.rfind(" at line ");
  long line = 0;
  long column = 0;
  if (at == message.npos || std::sscanf(std::string(message.substr(at)).c_str(),
                                        " at line %ld column %ld", &line, &column) != 2) {
    finding("a reader error names no place", message);
  }
  const std::pair<long, long> place{line, column};
  const FaultPlace fault = first_fault(text);
  const std::string detail = std::string(message) + "; text " + hex_prefix(text);
  if (fault.well_formed) {
    check(d::about_a_value(message) || d::about_a_limit(message),
          "a reader error calls a well-formed text malformed", detail);
    check(place <= d::line_column(text, text.size()), "a reader error is placed past the text",
          detail);
    return;
  }
  const auto token = d::line_column(text, fault.token);
  const auto end = d::line_column(text, fault.fault);
  if (d::about_a_limit(message)) {
    check(place <= end, "a reader error is placed after the first fault", detail);
  } else if (d::about_a_value(message)) {
    check(place < token, "a reader error names a value at or after the first fault", detail);
  } else {
    check(token <= place && place <= end,
          "a reader error says the text is malformed elsewhere than at its first fault", detail);
  }
}

}  // namespace morvane::fuzz
