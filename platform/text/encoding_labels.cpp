// The label table of the WHATWG Encoding Standard, kept as data.
#include "platform/text/encoding_labels.hpp"

#include <algorithm>
#include <string>

namespace morvane::text {
namespace {

// One row of the label table: a lowercase label and the encoding it names. Many labels share one
// encoding; "ascii", "l1" and "latin1" all name Windows1252.
struct Label {
  std::string_view label;
  Encoding encoding;
};

using enum Encoding;

// Sorted by label (checked below) so that lookup is a binary search.
constexpr Label kLabels[] = {
    {"866", Ibm866},
    {"ansi_x3.4-1968", Windows1252},
    {"arabic", Iso8859_6},
    {"ascii", Windows1252},
    {"asmo-708", Iso8859_6},
    {"big5", Big5},
    {"big5-hkscs", Big5},
    {"chinese", Gbk},
    {"cn-big5", Big5},
    {"cp1250", Windows1250},
    {"cp1251", Windows1251},
    {"cp1252", Windows1252},
    {"cp1253", Windows1253},
    {"cp1254", Windows1254},
    {"cp1255", Windows1255},
    {"cp1256", Windows1256},
    {"cp1257", Windows1257},
    {"cp1258", Windows1258},
    {"cp819", Windows1252},
    {"cp866", Ibm866},
    {"csbig5", Big5},
    {"cseuckr", EucKr},
    {"cseucpkdfmtjapanese", EucJp},
    {"csgb2312", Gbk},
    {"csibm866", Ibm866},
    {"csiso2022jp", Iso2022Jp},
    {"csiso2022kr", Replacement},
    {"csiso58gb231280", Gbk},
    {"csiso88596e", Iso8859_6},
    {"csiso88596i", Iso8859_6},
    {"csiso88598e", Iso8859_8},
    {"csiso88598i", Iso8859_8_I},
    {"csisolatin1", Windows1252},
    {"csisolatin2", Iso8859_2},
    {"csisolatin3", Iso8859_3},
    {"csisolatin4", Iso8859_4},
    {"csisolatin5", Windows1254},
    {"csisolatin6", Iso8859_10},
    {"csisolatin9", Iso8859_15},
    {"csisolatinarabic", Iso8859_6},
    {"csisolatincyrillic", Iso8859_5},
    {"csisolatingreek", Iso8859_7},
    {"csisolatinhebrew", Iso8859_8},
    {"cskoi8r", Koi8_R},
    {"csksc56011987", EucKr},
    {"csmacintosh", Macintosh},
    {"csshiftjis", ShiftJis},
    {"csunicode", Utf16Le},
    {"cyrillic", Iso8859_5},
    {"dos-874", Windows874},
    {"ecma-114", Iso8859_6},
    {"ecma-118", Iso8859_7},
    {"elot_928", Iso8859_7},
    {"euc-jp", EucJp},
    {"euc-kr", EucKr},
    {"gb18030", Gb18030},
    {"gb2312", Gbk},
    {"gb_2312", Gbk},
    {"gb_2312-80", Gbk},
    {"gbk", Gbk},
    {"greek", Iso8859_7},
    {"greek8", Iso8859_7},
    {"hebrew", Iso8859_8},
    {"hz-gb-2312", Replacement},
    {"ibm819", Windows1252},
    {"ibm866", Ibm866},
    {"iso-10646-ucs-2", Utf16Le},
    {"iso-2022-cn", Replacement},
    {"iso-2022-cn-ext", Replacement},
    {"iso-2022-jp", Iso2022Jp},
    {"iso-2022-kr", Replacement},
    {"iso-8859-1", Windows1252},
    {"iso-8859-10", Iso8859_10},
    {"iso-8859-11", Windows874},
    {"iso-8859-13", Iso8859_13},
    {"iso-8859-14", Iso8859_14},
    {"iso-8859-15", Iso8859_15},
    {"iso-8859-16", Iso8859_16},
    {"iso-8859-2", Iso8859_2},
    {"iso-8859-3", Iso8859_3},
    {"iso-8859-4", Iso8859_4},
    {"iso-8859-5", Iso8859_5},
    {"iso-8859-6", Iso8859_6},
    {"iso-8859-6-e", Iso8859_6},
    {"iso-8859-6-i", Iso8859_6},
    {"iso-8859-7", Iso8859_7},
    {"iso-8859-8", Iso8859_8},
    {"iso-8859-8-e", Iso8859_8},
    {"iso-8859-8-i", Iso8859_8_I},
    {"iso-8859-9", Windows1254},
    {"iso-ir-100", Windows1252},
    {"iso-ir-101", Iso8859_2},
    {"iso-ir-109", Iso8859_3},
    {"iso-ir-110", Iso8859_4},
    {"iso-ir-126", Iso8859_7},
    {"iso-ir-127", Iso8859_6},
    {"iso-ir-138", Iso8859_8},
    {"iso-ir-144", Iso8859_5},
    {"iso-ir-148", Windows1254},
    {"iso-ir-149", EucKr},
    {"iso-ir-157", Iso8859_10},
    {"iso-ir-58", Gbk},
    {"iso8859-1", Windows1252},
    {"iso8859-10", Iso8859_10},
    {"iso8859-11", Windows874},
    {"iso8859-13", Iso8859_13},
    {"iso8859-14", Iso8859_14},
    {"iso8859-15", Iso8859_15},
    {"iso8859-2", Iso8859_2},
    {"iso8859-3", Iso8859_3},
    {"iso8859-4", Iso8859_4},
    {"iso8859-5", Iso8859_5},
    {"iso8859-6", Iso8859_6},
    {"iso8859-7", Iso8859_7},
    {"iso8859-8", Iso8859_8},
    {"iso8859-9", Windows1254},
    {"iso88591", Windows1252},
    {"iso885910", Iso8859_10},
    {"iso885911", Windows874},
    {"iso885913", Iso8859_13},
    {"iso885914", Iso8859_14},
    {"iso885915", Iso8859_15},
    {"iso88592", Iso8859_2},
    {"iso88593", Iso8859_3},
    {"iso88594", Iso8859_4},
    {"iso88595", Iso8859_5},
    {"iso88596", Iso8859_6},
    {"iso88597", Iso8859_7},
    {"iso88598", Iso8859_8},
    {"iso88599", Windows1254},
    {"iso_8859-1", Windows1252},
    {"iso_8859-15", Iso8859_15},
    {"iso_8859-1:1987", Windows1252},
    {"iso_8859-2", Iso8859_2},
    {"iso_8859-2:1987", Iso8859_2},
    {"iso_8859-3", Iso8859_3},
    {"iso_8859-3:1988", Iso8859_3},
    {"iso_8859-4", Iso8859_4},
    {"iso_8859-4:1988", Iso8859_4},
    {"iso_8859-5", Iso8859_5},
    {"iso_8859-5:1988", Iso8859_5},
    {"iso_8859-6", Iso8859_6},
    {"iso_8859-6:1987", Iso8859_6},
    {"iso_8859-7", Iso8859_7},
    {"iso_8859-7:1987", Iso8859_7},
    {"iso_8859-8", Iso8859_8},
    {"iso_8859-8:1988", Iso8859_8},
    {"iso_8859-9", Windows1254},
    {"iso_8859-9:1989", Windows1254},
    {"koi", Koi8_R},
    {"koi8", Koi8_R},
    {"koi8-r", Koi8_R},
    {"koi8-ru", Koi8_U},
    {"koi8-u", Koi8_U},
    {"koi8_r", Koi8_R},
    {"korean", EucKr},
    {"ks_c_5601-1987", EucKr},
    {"ks_c_5601-1989", EucKr},
    {"ksc5601", EucKr},
    {"ksc_5601", EucKr},
    {"l1", Windows1252},
    {"l2", Iso8859_2},
    {"l3", Iso8859_3},
    {"l4", Iso8859_4},
    {"l5", Windows1254},
    {"l6", Iso8859_10},
    {"l9", Iso8859_15},
    {"latin1", Windows1252},
    {"latin2", Iso8859_2},
    {"latin3", Iso8859_3},
    {"latin4", Iso8859_4},
    {"latin5", Windows1254},
    {"latin6", Iso8859_10},
    {"logical", Iso8859_8_I},
    {"mac", Macintosh},
    {"macintosh", Macintosh},
    {"ms932", ShiftJis},
    {"ms_kanji", ShiftJis},
    {"replacement", Replacement},
    {"shift-jis", ShiftJis},
    {"shift_jis", ShiftJis},
    {"sjis", ShiftJis},
    {"sun_eu_greek", Iso8859_7},
    {"tis-620", Windows874},
    {"ucs-2", Utf16Le},
    {"unicode", Utf16Le},
    {"unicode-1-1-utf-8", Utf8},
    {"unicode11utf8", Utf8},
    {"unicode20utf8", Utf8},
    {"unicodefeff", Utf16Le},
    {"unicodefffe", Utf16Be},
    {"us-ascii", Windows1252},
    {"utf-16", Utf16Le},
    {"utf-16be", Utf16Be},
    {"utf-16le", Utf16Le},
    {"utf-8", Utf8},
    {"utf8", Utf8},
    {"visual", Iso8859_8},
    {"windows-1250", Windows1250},
    {"windows-1251", Windows1251},
    {"windows-1252", Windows1252},
    {"windows-1253", Windows1253},
    {"windows-1254", Windows1254},
    {"windows-1255", Windows1255},
    {"windows-1256", Windows1256},
    {"windows-1257", Windows1257},
    {"windows-1258", Windows1258},
    {"windows-31j", ShiftJis},
    {"windows-874", Windows874},
    {"windows-949", EucKr},
    {"x-cp1250", Windows1250},
    {"x-cp1251", Windows1251},
    {"x-cp1252", Windows1252},
    {"x-cp1253", Windows1253},
    {"x-cp1254", Windows1254},
    {"x-cp1255", Windows1255},
    {"x-cp1256", Windows1256},
    {"x-cp1257", Windows1257},
    {"x-cp1258", Windows1258},
    {"x-euc-jp", EucJp},
    {"x-gbk", Gbk},
    {"x-mac-cyrillic", XMacCyrillic},
    {"x-mac-roman", Macintosh},
    {"x-mac-ukrainian", XMacCyrillic},
    {"x-sjis", ShiftJis},
    {"x-unicode20utf8", Utf8},
    {"x-user-defined", XUserDefined},
    {"x-x-big5", Big5},
};

// This check is constexpr so that the static_assert below runs at compile time. It uses the same
// byte-wise string_view ordering as the lookup, which puts "iso-8859-10" before "iso-8859-2"
// because '1' < '2'.
constexpr bool labels_sorted() {
  return std::is_sorted(std::begin(kLabels), std::end(kLabels),
                        [](const Label& a, const Label& b) { return a.label < b.label; });
}
// A label inserted out of order fails the build. Without this check, the binary search could step
// past the misplaced entry, and lookups of it would silently fail.
static_assert(labels_sorted(), "the label table must stay sorted");

// One row per Encoding; the row index is the enumerator's value.
struct EncodingData {
  // The encoding's name as encoding_name returns it.
  std::string_view name;
  // A null name marks UTF-8, ISO-8859-16, replacement and x-user-defined, which decode_as in
  // charset.cpp decodes without ICU.
  const char* icu;  // canonical ICU converter names, so that no alias is ambiguous
};

// Rows must follow the order of the Encoding enumerators, because lookups index by value. A
// swapped pair still compiles and returns the wrong name and converter. ISO-8859-8 and
// ISO-8859-8-I share one converter and therefore decode the same bytes alike.
constexpr EncodingData kEncodings[] = {
    {"UTF-8", nullptr},
    {"IBM866", "ibm-866_P100-1995"},
    {"ISO-8859-2", "ibm-912_P100-1995"},
    {"ISO-8859-3", "ibm-913_P100-2000"},
    {"ISO-8859-4", "ibm-914_P100-1995"},
    {"ISO-8859-5", "ibm-915_P100-1995"},
    {"ISO-8859-6", "ibm-1089_P100-1995"},
    {"ISO-8859-7", "ibm-9005_X110-2007"},
    {"ISO-8859-8", "ibm-5012_P100-1999"},
    {"ISO-8859-8-I", "ibm-5012_P100-1999"},
    {"ISO-8859-10", "iso-8859_10-1998"},
    {"ISO-8859-13", "ibm-921_P100-1995"},
    {"ISO-8859-14", "iso-8859_14-1998"},
    {"ISO-8859-15", "ibm-923_P100-1998"},
    {"ISO-8859-16", nullptr},
    {"KOI8-R", "ibm-878_P100-1996"},
    {"KOI8-U", "ibm-1168_P100-2002"},
    {"macintosh", "macos-0_2-10.2"},
    {"windows-874", "windows-874-2000"},
    {"windows-1250", "ibm-5346_P100-1998"},
    {"windows-1251", "ibm-5347_P100-1998"},
    {"windows-1252", "ibm-5348_P100-1997"},
    {"windows-1253", "ibm-5349_P100-1998"},
    {"windows-1254", "ibm-5350_P100-1998"},
    {"windows-1255", "ibm-9447_P100-2002"},
    {"windows-1256", "ibm-9448_X100-2005"},
    {"windows-1257", "ibm-9449_P100-2002"},
    {"windows-1258", "ibm-5354_P100-1998"},
    {"x-mac-cyrillic", "macos-7_3-10.2"},
    // The standard decodes GBK with its gb18030 decoder.
    {"GBK", "gb18030"},
    {"gb18030", "gb18030"},
    {"Big5", "ibm-1375_P100-2008"},
    {"EUC-JP", "euc-jp-2007"},
    {"ISO-2022-JP", "ISO_2022,locale=ja,version=0"},
    {"Shift_JIS", "ibm-943_P15A-2003"},
    {"EUC-KR", "windows-949-2000"},
    {"replacement", nullptr},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"},
    {"x-user-defined", nullptr},
};
// This compares the row count with XUserDefined + 1, so it guards the count only while
// XUserDefined remains the highest enumerator.
static_assert(std::size(kEncodings) == static_cast<std::size_t>(XUserDefined) + 1);

// The standard's ASCII whitespace, which includes form feed, unlike the HTTP whitespace set used
// for media types.
constexpr bool is_ascii_white(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

// Trims ASCII whitespace, lowercases ASCII letters only, then searches the sorted table for an
// exact match. For example, " UTF8\n" becomes "utf8" and gives Utf8, while "utf 8" gives none
// because inner spaces stay. An empty label lands on "866", does not match, and gives none.
std::optional<Encoding> encoding_for_label(std::string_view label) {
  while (!label.empty() && is_ascii_white(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_white(label.back())) label.remove_suffix(1);
  // A copy is needed because `label` views the caller's text, which must not be changed.
  std::string lowered(label);
  // Non-ASCII bytes stay as they are and so never match, since every label in the table is ASCII.
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // lower_bound returns the first entry not less than the key, in the same ordering the
  // static_assert checks.
  const auto* it = std::lower_bound(
      std::begin(kLabels), std::end(kLabels), std::string_view(lowered),
      [](const Label& entry, std::string_view key) { return entry.label < key; });
  // Only exact equality counts: "utf" lands on "utf-16", which differs, so the result is none.
  if (it == std::end(kLabels) || it->label != lowered) return std::nullopt;
  return it->encoding;
}

// Expects an enumerator that has a row in kEncodings; its value is used directly as the index.
std::string_view encoding_name(Encoding encoding) {
  return kEncodings[static_cast<std::size_t>(encoding)].name;
}

// Null for the four encodings that decode_as handles itself.
const char* icu_converter_name(Encoding encoding) {
  return kEncodings[static_cast<std::size_t>(encoding)].icu;
}

// Entry b − 0x80 holds the UTF-16 code unit for byte b, for b from 0x80 to 0xFF, so 128 entries
// cover every high byte. decode_as reads it only for bytes of 0x80 or more.
const std::array<char16_t, 128> kIso8859_16High = {
    // 0x80 to 0x9F: the C1 controls.
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087,
    0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,
    0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,
    // 0xA0
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7,
    0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B,
    // 0xB0
    0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C,
    // 0xC0
    0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    // 0xD0
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF,
    // 0xE0
    0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    // 0xF0
    0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x015B,
    0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

}  // namespace morvane::text
