#include <gtest/gtest.h>

#include "platform/text/utf8.hpp"

using morvane::text::first_invalid_utf8;
using morvane::text::utf8_lossy;

// Each maximal subpart of an ill-formed sequence becomes one U+FFFD
// (the Unicode standard's recommended practice, its table 3-8 examples).
TEST(Utf8Lossy, EachMaximalSubpartBecomesOneReplacement) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\x80", R},                          // lone continuation
      {"\xC0\xAF", R + R},                  // overlong lead: never valid
      {"\xE0\x80\xAF", R + R + R},          // E0 needs A0..BF next
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xE2\x82", R},                      // truncated 3-byte: one subpart
      {"\xF0\x9F\x98", R},                  // truncated 4-byte
      {"\xE2\x82"
       "A",
       R + "A"},  // subpart ends at the next lead
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},  // the standard's own example
      {std::string("\0x", 2), std::string("\0x", 2)},   // NUL is well-formed
      {"\xFF\xFE", R + R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(first_invalid_utf8(c.in) == c.in.size(), c.in == c.out)
        << testing::PrintToString(c.in);
  }
}
