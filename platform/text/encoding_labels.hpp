#pragma once
// The encodings of the WHATWG Encoding Standard and the labels that name them.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvane::text {

enum class Encoding : std::uint8_t {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8_I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8_R,
  Koi8_U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
  Replacement,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};

// The encoding a label names, after the label is trimmed of ASCII white space
// and lowered in ASCII case; none when the standard defines no such label.
std::optional<Encoding> encoding_for_label(std::string_view label);

// The encoding's name as the standard writes it (for example "windows-1252").
std::string_view encoding_name(Encoding encoding);

// The ICU converter that decodes the encoding; null for the encodings that are
// decoded without ICU (UTF-8, ISO-8859-16, replacement, x-user-defined).
const char* icu_converter_name(Encoding encoding);

// ISO-8859-16 code points of the bytes 0x80 to 0xFF (ICU's data lacks it).
extern const std::array<char16_t, 128> kIso8859_16High;

}  // namespace morvane::text
