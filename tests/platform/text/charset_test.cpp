#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <string>

#include "platform/text/charset.hpp"
#include "platform/text/encoding_labels.hpp"

using namespace morvane::text;

TEST(EncodingLabels, LooksLabelsUpAsTheEncodingStandardDoes) {
  struct Case {
    const char* label;
    std::optional<std::string_view> name;
  };
  const Case cases[] = {
      {"utf-8", "UTF-8"},
      {" \t UTF8 \n", "UTF-8"},  // ASCII white space trimmed, ASCII case ignored
      {"unicode-1-1-utf-8", "UTF-8"},
      {"latin1", "windows-1252"},
      {"ISO-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"iso-8859-9", "windows-1254"},
      {"iso-8859-11", "windows-874"},
      {"iso-8859-16", "ISO-8859-16"},
      {"koi8-ru", "KOI8-U"},
      {"gb2312", "GBK"},
      {"big5-hkscs", "Big5"},
      {"ms932", "Shift_JIS"},
      {"ks_c_5601-1987", "EUC-KR"},
      {"utf-16", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},
      {"iso-2022-kr", "replacement"},
      {"hz-gb-2312", "replacement"},
      {"x-user-defined", "x-user-defined"},
      {"utf-7", std::nullopt},
      {"utf-32", std::nullopt},
      {"latin-1", std::nullopt},
      {"\xC4\xB1so-8859-1", std::nullopt},  // no Unicode case folding
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto encoding = encoding_for_label(c.label);
    if (c.name) {
      ASSERT_TRUE(encoding) << c.label;
      EXPECT_EQ(encoding_name(*encoding), *c.name) << c.label;
    } else {
      EXPECT_FALSE(encoding) << c.label;
    }
  }
}

TEST(EncodingLabels, EveryIcuConverterOfTheTableOpens) {
  // A converter missing from ICU's data would quietly fall back to UTF-8.
  for (int i = 0; i <= static_cast<int>(Encoding::XUserDefined); ++i) {
    const auto e = static_cast<Encoding>(i);
    const char* name = icu_converter_name(e);
    if (name == nullptr) continue;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name, &err);
    EXPECT_TRUE(U_SUCCESS(err)) << encoding_name(e) << ": " << name;
    if (c) ucnv_close(c);
  }
}

TEST(ContentType, TakesTheCharsetOfAValidMediaTypeOnly) {
  struct Case {
    const char* content_type;
    std::string_view encoding;
  };
  const Case cases[] = {
      {"application/json; charset=iso-8859-1", "windows-1252"},
      {"text/html;charset=\"Shift_JIS\"", "Shift_JIS"},
      {"text/plain; CHARSET=koi8-r", "KOI8-R"},
      {"text/plain; charset=\"k\\oi8-r\"; x=1", "KOI8-R"},  // quoted-pair unescaped
      {"text/plain; charset=gbk; charset=utf-8", "GBK"},    // the first one wins
      {"text/plain; foo=bar; charset=windows-1251", "windows-1251"},
      {"  text/plain ; charset=windows-1251  ", "windows-1251"},
      {"application/json", "UTF-8"},                   // no charset
      {"", "UTF-8"},                                   // no header
      {"charset=windows-1251", "UTF-8"},               // not a media type
      {"text/; charset=windows-1251", "UTF-8"},        // empty subtype
      {"te xt/plain; charset=windows-1251", "UTF-8"},  // not a token
      {"text/plain; charset=utf-7", "UTF-8"},          // a label the standard lacks
      {"text/plain; charset=", "UTF-8"},               // empty value
      {"text/plain; charset =windows-1251", "UTF-8"},  // a blank makes the name invalid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encoding_name(encoding_of_content_type(c.content_type)), c.encoding)
        << '"' << c.content_type << '"';
  }
}

TEST(DecodeBody, DecodesByCharsetAndReplacesMalformedBytes) {
  struct Case {
    const char* what;
    std::string body;
    const char* content_type;
    std::string text;
  };
  const Case cases[] = {
      {"latin1 means windows-1252", "caf\xE9 \x80", "text/plain; charset=latin1",
       "caf\u00e9 \u20ac"},
      {"ISO-8859-16", "\xA4\xAA\xDE", "text/plain; charset=iso-8859-16", "\u20ac\u0218\u021a"},
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "text/plain; charset=koi8-r",
       "\u041f\u0440\u0438\u0432\u0435\u0442"},
      {"Shift_JIS", "\x83\x5E\x83\x43", "text/plain; charset=shift_jis", "\u30bf\u30a4"},
      {"gb18030 four-byte form", "\x81\x30\x81\x30", "text/plain; charset=gb18030", "\u0080"},
      {"UTF-16LE", std::string("h\0\xE9\0", 4), "text/plain; charset=utf-16", "h\u00e9"},
      {"UTF-16BE", std::string("\0h\0\xE9", 4), "text/plain; charset=utf-16be", "h\u00e9"},
      {"UTF-16 odd last byte", std::string("h\0i", 3), "text/plain; charset=utf-16le", "h\uFFFD"},
      {"UTF-16 lone surrogate", std::string("\x00\xD8h\0", 4), "text/plain; charset=utf-16le",
       "\uFFFDh"},
      {"x-user-defined", "a\x80\xFF", "text/plain; charset=x-user-defined", "a\uF780\uF7FF"},
      {"replacement", "anything at all", "text/plain; charset=iso-2022-kr", "\uFFFD"},
      {"replacement of nothing", "", "text/plain; charset=iso-2022-kr", ""},
      {"invalid UTF-8",
       "a\xFF\xFE"
       "b\xE2\x82",
       "application/json", "a\uFFFD\uFFFDb\uFFFD"},
      {"invalid Shift_JIS", "\x83", "text/plain; charset=shift_jis", "\uFFFD"},
      {"unmapped ISO-8859-7 byte", "\xAE", "text/plain; charset=iso-8859-7", "\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_body(c.body, c.content_type), c.text) << c.what;
}

TEST(DecodeBody, AByteOrderMarkOverridesTheHeaderAndIsRemoved) {
  struct Case {
    const char* what;
    std::string body;
    const char* content_type;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-8 BOM over latin1",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9",
       "text/plain; charset=latin1", "caf\u00e9"},
      {"UTF-16LE BOM, no charset", std::string("\xFF\xFEh\0i\0", 6), "application/json", "hi"},
      {"UTF-16BE BOM over UTF-16LE", std::string("\xFE\xFF\0h\0i", 6),
       "text/plain; charset=utf-16le", "hi"},
      {"BOM over replacement", "\xEF\xBB\xBF[]", "text/plain; charset=iso-2022-kr", "[]"},
      {"a lone second BOM stays", "\xEF\xBB\xBF\xEF\xBB\xBF", "", "\uFEFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_body(c.body, c.content_type), c.text) << c.what;
}
