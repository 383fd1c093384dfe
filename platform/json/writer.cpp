// The scalar pieces of the JSON writer: strings, numbers, and sink growth.
#include "platform/json/writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/text/utf8.hpp"

namespace morvane::json::detail {

constexpr char kHex[] = "0123456789abcdef";

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::size_t kLongString = 64 * 1024;

// True for the bytes that go into a JSON string unchanged.
constexpr bool plain_ascii(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

void write_escape(Sink& out, unsigned char c) {
  switch (c) {
    case '"':
      out.put("\\\"");
      return;
    case '\\':
      out.put("\\\\");
      return;
    case '\b':
      out.put("\\b");
      return;
    case '\f':
      out.put("\\f");
      return;
    case '\n':
      out.put("\\n");
      return;
    case '\r':
      out.put("\\r");
      return;
    case '\t':
      out.put("\\t");
      return;
    default: {
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.put(std::string_view(esc, sizeof esc));
    }
  }
}

// Writes a number as std::to_chars gives it, adding ".0" when the text has
// neither a fraction nor an exponent, so that an integral float still reads
// as one.
template <class F>
void write_floating(Sink& out, F v) {
  if (!std::isfinite(v)) {
    out.put("null");
    return;
  }
  constexpr std::size_t kMax = 40;  // longest shortest form of a double, plus ".0"
  char* const first = out.room(kMax);
  char* last = std::to_chars(first, first + kMax - 2, v).ptr;
  if (std::find_if(first, last, [](char c) { return c == '.' || c == 'e'; }) == last) {
    *last++ = '.';
    *last++ = '0';
  }
  out.commit(last);
}

}  // namespace

// The string's size runs ahead of what is written; its capacity is what has
// really been allocated. Growth goes by the capacity, so that a string that
// many short appends extend (each with its own sink) still grows
// geometrically.
void Sink::grow(std::size_t n) {
  const std::size_t need = used_ + n;
  const std::size_t cap = out_.capacity();
  resize_uncleared(cap >= need ? cap : std::max({cap * 2, need, std::size_t{256}}));
}

void Sink::expect(std::size_t n) {
  if (out_.size() - used_ >= n) return;
  const std::size_t need = used_ + n + n / 8;
  resize_uncleared(std::max(need, out_.capacity()));
}

// The new tail is not cleared: every byte is written before the sink trims
// the string to what was written.
void Sink::resize_uncleared(std::size_t size) {
  out_.resize_and_overwrite(size, [](char*, std::size_t count) { return count; });
}

void write_string(Sink& out, std::string_view s) {
  // A long text (the directory as one string) is given its room at once,
  // with a little for escapes, rather than doubled into it.
  if (s.size() >= kLongString) out.expect(s.size() + 2);
  out.put('"');
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t run = i;
    while (run < s.size() && plain_ascii(static_cast<unsigned char>(s[run]))) ++run;
    out.put(s.substr(i, run - i));
    i = run;
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      write_escape(out, c);
      ++i;
      continue;
    }
    const int len = text::utf8_sequence(s, i);
    if (len > 0) {
      out.put(s.substr(i, static_cast<std::size_t>(len)));
      i += static_cast<std::size_t>(len);
    } else {
      out.put(kReplacement);
      i += static_cast<std::size_t>(-len);
    }
  }
  out.put('"');
}

void write_float(Sink& out, float v, FloatForm form) {
  if (form == FloatForm::Widened64) {
    write_floating(out, static_cast<double>(v));
  } else {
    write_floating(out, v);
  }
}

void write_double(Sink& out, double v) { write_floating(out, v); }

void write_unsigned(Sink& out, std::uint64_t v) {
  char* const first = out.room(20);
  out.commit(std::to_chars(first, first + 20, v).ptr);
}

void write_signed(Sink& out, std::int64_t v) {
  char* const first = out.room(20);
  out.commit(std::to_chars(first, first + 20, v).ptr);
}

}  // namespace morvane::json::detail
