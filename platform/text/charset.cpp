/*
 * Turns HTTP body bytes into UTF-8 text. It parses the Content-Type value as a media type to find
 * its charset parameter, maps that label to an Encoding, and then picks a decoder. The decoder is
 * lossy UTF-8, the replacement rule, one of two in-file single-byte mappings, or an ICU converter
 * for every other encoding. decode_body chains these steps, and a leading byte-order mark takes
 * precedence over the charset. No path reports an error: an unknown charset falls back to UTF-8,
 * and bad bytes become U+FFFD.
 */
#include "platform/text/charset.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/text/utf8.hpp"

namespace morvane::text {
namespace {

// --- Media type parsing (WHATWG MIME Sniffing, "parse a MIME type") -------

bool is_http_whitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The HTTP token set: ASCII letters, digits and these fifteen marks; space, '/', ';', '=' and '"'
// are excluded.
bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// Accepts tab, printable ASCII and every byte of 0x80 or more; it rejects other C0 controls and
// DEL (0x7F).
bool is_quoted_string_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == 0x09 || (u >= 0x20 && u <= 0x7E) || u >= 0x80;
}

bool all_of(std::string_view s, bool (*pred)(char)) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

void lower_ascii(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

std::string_view trim_http_whitespace(std::string_view s) {
  while (!s.empty() && is_http_whitespace(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_http_whitespace(s.back())) s.remove_suffix(1);
  return s;
}

// The parameters of a valid media type (names lowered, first one wins), or
// none when the value is not a media type.
std::optional<std::map<std::string, std::string>> parse_media_type_parameters(
    std::string_view input) {
  input = trim_http_whitespace(input);
  std::size_t pos = 0;
  // collect_until advances the shared `pos` until `stop` holds or the input ends, and returns the
  // span passed over. `pos` is left on the stop character, so callers step over it themselves.
  const auto collect_until = [&](auto stop) {
    const std::size_t start = pos;
    while (pos < input.size() && !stop(input[pos])) ++pos;
    return input.substr(start, pos - start);
  };

  const std::string_view type = collect_until([](char c) { return c == '/'; });
  // "text" with no '/' leaves `pos` at the end, so the value is not a media type.
  if (type.empty() || !all_of(type, is_token_char) || pos >= input.size()) return std::nullopt;
  ++pos;  // '/'
  // The subtype runs to ';' with trailing whitespace trimmed, so "text/html ; charset=x" gives
  // "html".
  std::string_view subtype = collect_until([](char c) { return c == ';'; });
  while (!subtype.empty() && is_http_whitespace(subtype.back())) subtype.remove_suffix(1);
  if (subtype.empty() || !all_of(subtype, is_token_char)) return std::nullopt;

  std::map<std::string, std::string> parameters;
  while (pos < input.size()) {
    // Each pass starts with `pos` on a ';', because every branch below stops only at ';' or at the
    // end of the input.
    ++pos;  // ';'
    while (pos < input.size() && is_http_whitespace(input[pos])) ++pos;
    // A name ends at ';' or '='; one followed directly by ';' has no value and is skipped.
    std::string name(collect_until([](char c) { return c == ';' || c == '='; }));
    lower_ascii(name);
    if (pos < input.size()) {
      if (input[pos] == ';') continue;
      ++pos;  // '='
    }
    // A name at the very end, or one whose '=' is the last character, is dropped.
    if (pos >= input.size()) break;

    std::string value;
    // A backslash takes the next character literally, and a lone trailing backslash is kept. The
    // closing quote ends the value, and anything after it up to ';' is discarded:
    // charset="utf\-8"x gives utf-8.
    if (input[pos] == '"') {
      // An HTTP quoted string, its value extracted.
      ++pos;
      for (;;) {
        value += collect_until([](char c) { return c == '"' || c == '\\'; });
        if (pos >= input.size()) break;
        const char quote_or_backslash = input[pos++];
        if (quote_or_backslash == '\\') {
          if (pos >= input.size()) {
            value += '\\';
            break;
          }
          value += input[pos++];
        } else {
          break;
        }
      }
      collect_until([](char c) { return c == ';'; });
    } else {
      std::string_view raw = collect_until([](char c) { return c == ';'; });
      while (!raw.empty() && is_http_whitespace(raw.back())) raw.remove_suffix(1);
      // An empty unquoted value drops the parameter, while a quoted "" is kept as an empty value.
      if (raw.empty()) continue;
      value = raw;
    }
    // An invalid name or value drops only that parameter, not the whole media type.
    if (!name.empty() && all_of(name, is_token_char) && all_of(value, is_quoted_string_char)) {
      // try_emplace keeps the first of repeated names: "charset=a;charset=b" yields a.
      parameters.try_emplace(std::move(name), std::move(value));
    }
  }
  return parameters;
}

// --- Decoders --------------------------------------------------------------

void append_utf8(std::string& out, char32_t cp) {
  // Standard UTF-8 packing by code point range. For example, U+00E9 gives 0xC0|3 = 0xC3 and
  // 0x80|0x29 = 0xA9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Bytes below 0x80 are ASCII and map to themselves; `high` maps the rest. The reserve is only a
// guess, because a result of U+0800 or above takes three bytes.
std::string decode_single_byte(std::string_view bytes, char32_t (*high)(unsigned char)) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    append_utf8(out, b < 0x80 ? char32_t{b} : high(b));
  }
  return out;
}

// ICU's own substitution callback writes U+001A for some single-byte
// converters; every bad sequence must become U+FFFD instead.
void to_unicode_fffd(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                     UConverterCallbackReason reason, UErrorCode* err) {
  // Other reasons, such as reset or close, must pass through without writing anything.
  if (reason != UCNV_ILLEGAL && reason != UCNV_UNASSIGNED && reason != UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  static const UChar kReplacement = 0xFFFD;
  // Writes exactly one U+FFFD in place of the offending bytes.
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

std::string utf16_to_utf8(const std::vector<UChar>& units) {
  std::string out;
  if (units.empty()) return out;
  // Three bytes per UTF-16 unit always suffice: a BMP unit needs at most three, and a surrogate
  // pair needs four for two units.
  out.resize(units.size() * 3);
  UErrorCode err = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, units.data(),
                     static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &err);
  // On failure the result is empty rather than partial.
  out.resize(U_SUCCESS(err) ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::string decode_with_icu(std::string_view bytes, const char* converter_name) {
  UErrorCode err = U_ZERO_ERROR;
  // A fresh converter per call; ConverterCloser closes it on every return.
  std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open(converter_name, &err));
  if (U_FAILURE(err) || !cnv) {
    // Every converter named in the encoding table ships with ICU; should one
    // be missing, the text still comes out as lossy UTF-8 rather than nothing.
    return utf8_lossy(bytes);
  }
  ucnv_setToUCallBack(cnv.get(), to_unicode_fffd, nullptr, nullptr, nullptr, &err);

  // One unit per byte plus some slack covers the single-byte encodings; the loop below grows the
  // buffer when this is short.
  std::vector<UChar> units(bytes.size() + 16);
  const char* source = bytes.data();
  const char* const source_end = bytes.data() + bytes.size();
  std::size_t written = 0;
  for (;;) {
    UChar* target = units.data() + written;
    err = U_ZERO_ERROR;
    // flush=true tells the converter this is all of the input, so it finishes any pending state in
    // this call.
    ucnv_toUnicode(cnv.get(), &target, units.data() + units.size(), &source, source_end, nullptr,
                   /*flush=*/true, &err);
    // ICU advances both `target` and `source`, so after an overflow the retry continues where it
    // stopped and keeps the units already written.
    written = static_cast<std::size_t>(target - units.data());
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      units.resize(units.size() * 2);
      continue;
    }
    // Any other error also ends the loop, and the units written so far are kept.
    break;
  }
  units.resize(written);
  return utf16_to_utf8(units);
}

}  // namespace

std::optional<std::string> charset_parameter(std::string_view content_type) {
  auto parameters = parse_media_type_parameters(content_type);
  if (!parameters) return std::nullopt;
  auto it = parameters->find("charset");
  if (it == parameters->end()) return std::nullopt;
  // Moving out of the map is fine, since it is a local copy about to be destroyed.
  return std::move(it->second);
}

Encoding encoding_of_content_type(std::string_view content_type) {
  const auto charset = charset_parameter(content_type);
  if (!charset) return Encoding::Utf8;
  // "text/html; charset=Latin1" finds the label "latin1" and gives Windows1252. An unknown label
  // gives UTF-8.
  return encoding_for_label(*charset).value_or(Encoding::Utf8);
}

std::string decode_as(std::string_view bytes, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return utf8_lossy(bytes);
    case Encoding::Replacement:
      // The standard's replacement decoder: one U+FFFD for any input at all.
      return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
    case Encoding::XUserDefined:
      // Byte b of 0x80 or more becomes U+F780 + (b − 0x80): 0x80 gives U+F780 and 0xFF gives
      // U+F7FF.
      return decode_single_byte(bytes,
                                [](unsigned char b) { return char32_t{0xF780u + b - 0x80u}; });
    case Encoding::Iso8859_16:
      // The table is indexed from 0x80, so each byte 0x80 to 0xFF reads entries 0 to 127.
      return decode_single_byte(
          bytes, [](unsigned char b) { return char32_t{kIso8859_16High[b - 0x80]}; });
    default:
      // The four cases above are exactly the encodings whose ICU converter name is null; every
      // other encoding has a name.
      return decode_with_icu(bytes, icu_converter_name(encoding));
  }
}

std::string decode_with_bom(std::string_view bytes, Encoding fallback) {
  // The three-byte UTF-8 mark is tested first; the two UTF-16 marks differ in byte order, so at
  // most one of them can match.
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_lossy(bytes.substr(3));
  if (bytes.starts_with("\xFE\xFF")) return decode_as(bytes.substr(2), Encoding::Utf16Be);
  if (bytes.starts_with("\xFF\xFE")) return decode_as(bytes.substr(2), Encoding::Utf16Le);
  return decode_as(bytes, fallback);
}

// The Content-Type decides only when the body starts with no byte-order mark.
std::string decode_body(std::string_view bytes, std::string_view content_type) {
  return decode_with_bom(bytes, encoding_of_content_type(content_type));
}

}  // namespace morvane::text
