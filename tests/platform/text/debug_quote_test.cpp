// Values from outside quoted for a message: escapes and the bound.
#include "platform/text/debug_quote.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvane::text {
namespace {

TEST(DebugQuote, EscapesWhatAReaderCouldNotSee) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", R"("plain")"},
      {R"(C:\x "y")", R"("C:\\x \"y\"")"},
      {"it's", R"("it's")"},
      {std::string("t\tr\rn\nz\0e", 9), R"("t\tr\rn\nz\0e")"},
      {"1\x1b"
       "c\x07",
       R"("1\u{1b}c\u{7}")"},  // a terminal reset and a bell
      {"\x1b[0m\x7f", R"("\u{1b}[0m\u{7f}")"},
      {"é ✓ 日本 😀", R"("é ✓ 日本 😀")"},
      {"zero\u200bwidth\u00a0nbsp\u2028", R"("zero\u{200b}width\u{a0}nbsp\u{2028}")"},
      {"bad\xff\xe2\x82", "\"bad\uFFFD\uFFFD\""},  // maximal subparts, each one U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.in), c.out) << c.in;
}

TEST(DebugQuote, BoundCutsAfterTheLastWholeCharacterOrEscape) {
  const std::string digits(1'000'000, '7');
  EXPECT_EQ(debug_escaped(digits, 64), std::string(64, '7') + "…");
  EXPECT_EQ(debug_quoted(digits, 64), "\"" + std::string(64, '7') + "\"…");
  // Exactly at the bound: nothing is cut; an ellipsis of the text itself stays.
  EXPECT_EQ(debug_escaped(std::string(64, 'x'), 64), std::string(64, 'x'));
  EXPECT_EQ(debug_quoted("a…", 4), "\"a…\"");
  // An escape or a character that would cross the bound is left out whole.
  EXPECT_EQ(debug_escaped("abc\x1b", 8), "abc…");  // \u{1b} takes 6 bytes
  EXPECT_EQ(debug_escaped("ab日本", 4), "ab…");    // 日 takes 3 bytes
  EXPECT_EQ(debug_escaped("", 0), "");
  EXPECT_EQ(debug_escaped("a", 0), "…");
}

}  // namespace
}  // namespace morvane::text
