// The keyword tag rules: value readers, replace_inf and the tag list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "query/tags.hpp"

namespace morvane::query {
namespace {

// replace_inf replaces each lowercase "inf" with -1, case-sensitively and left to right without
// overlap. So "infinity" keeps its tail as "-1inity", "iinff" changes only the middle, and a
// leading minus stays, giving "--1".
TEST(TagValues, ReplaceInf) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"inf", "-1"},     {"-inf", "--1"}, {"infinity", "-1inity"},
      {"Inf", "Inf"},    {"INF", "INF"},  {"infinf", "-1-1"},
      {"iinff", "i-1f"}, {"", ""},        {"4.0", "4.0"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(replace_inf(in), out) << in;
}

// read_tag_u8 accepts only ASCII digits after at most one '+'. Leading zeros are allowed, but the
// value must not exceed 255. A minus, spaces, trailing text, overflow and non-ASCII digits all
// give nullopt.
TEST(TagValues, UnsignedByte) {
  const std::pair<std::string_view, std::optional<std::uint8_t>> cases[] = {
      {"12", 12},       {"+7", 7},
      {"007", 7},       {"255", 255},
      {"0", 0},         {"0000000000000255", 255},
      {"", {}},         {"+", {}},
      {"-", {}},        {"-1", {}},
      {"256", {}},      {" 5", {}},
      {"5 ", {}},       {"++5", {}},
      {"1x", {}},       {"99999999999999999999", {}},
      {"\xD9\xA3", {}},  // Arabic-Indic 3
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(read_tag_u8(in), out) << in;
}

// read_tag_float accepts decimal forms with an optional sign, fraction and exponent, plus
// case-insensitive inf, infinity and nan. Out-of-range values round to plus or minus infinity or
// to a signed zero. Hexadecimal, nan(...), partial words, whitespace, commas and doubled signs are
// rejected.
TEST(TagValues, Float) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<std::string_view, std::optional<float>> cases[] = {
      {"4.000000", 4.0f},
      {"6", 6.0f},
      {"+1.5", 1.5f},
      {"-2.25", -2.25f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"1e3", 1000.0f},
      {"1E+2", 100.0f},
      {"2.5e-1", 0.25f},
      {"0.1", 0.1f},
      {"-1", -1.0f},
      {"INF", inf},
      {"Infinity", inf},
      {"-iNf", -inf},
      {"1e40", inf},
      {"-1e40", -inf},
      {"3.4028235e38", 3.4028235e38f},
      {"3.4028236e38", inf},
      {"1e-50", 0.0f},
      {"0e999999999999", 0.0f},
      {"1e-45", 1e-45f},
      {"", {}},
      {"+", {}},
      {"-", {}},
      {".", {}},
      {"1e", {}},
      {"1e+", {}},
      {" 1", {}},
      {"1 ", {}},
      {"0x10", {}},
      {"nan(1)", {}},
      {"infin", {}},
      {"--1", {}},
      {"-1inity", {}},
      {"1.2.3", {}},
      {"1,5", {}},
      {"+-1", {}},
  };
  for (const auto& [in, out] : cases) {
    const auto got = read_tag_float(in);
    ASSERT_EQ(got.has_value(), out.has_value()) << in;
    if (got) {
      EXPECT_EQ(*got, *out) << in;
      // The sign is compared separately because EXPECT_EQ treats -0.0 and 0.0 as equal. NaN never
      // compares equal, so it is checked apart below.
      EXPECT_EQ(std::signbit(*got), std::signbit(*out)) << in;
    }
  }
  // Underflow keeps the sign: -1e-50 reads as -0.0, not 0.0.
  EXPECT_EQ(std::signbit(*read_tag_float("-1e-50")), true);
  for (std::string_view word : {"nan", "NaN", "-NAN", "+nan"}) {
    const auto got = read_tag_float(word);
    ASSERT_TRUE(got) << word;
    EXPECT_TRUE(std::isnan(*got)) << word;
  }
}

// read_tags splits on every comma without trimming. no3rd and mod must match exactly to set the
// two flags. Only the first tag starting with lqs, etm or entm sets that field, and if it does not
// read, the field stays at its default. etm and entm values pass through replace_inf first, so
// etminf gives -1. The last tag, even an empty one, becomes the time.
TEST(TagList, Rules) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string_view keywords;
    TagFields fields;
  };
  const Case cases[] = {
      {"", {}},
      {"alpha,no3rd,lqs12,etm4.000000,entm6.000000,mod,18:45",
       {true, true, 12, 4.0f, 6.0f, "18:45"}},
      {"no3rd,mod,", {true, true, 0, 0.0f, 0.0f, ""}},  // trailing comma: empty last tag
      {"NO3RD,no3rd ,mods,Mod,12:00", {false, false, 0, 0.0f, 0.0f, "12:00"}},
      {"lqsx,lqs5", {false, false, 0, 0.0f, 0.0f, "lqs5"}},  // only the first lqs tag
      {"lqs+7,x", {false, false, 7, 0.0f, 0.0f, "x"}},
      {"lqs 5,x", {false, false, 0, 0.0f, 0.0f, "x"}},
      {"etminf,entminf,t", {false, false, 0, -1.0f, -1.0f, "t"}},
      {"etm-inf,entminfinity,t", {false, false, 0, 0.0f, 0.0f, "t"}},
      {"etmINF,entm1e40,t", {false, false, 0, inf, inf, "t"}},
      {"entm2,etm3,t", {false, false, 0, 3.0f, 2.0f, "t"}},   // entm is not an etm tag
      {"etm,etm5,t", {false, false, 0, 0.0f, 0.0f, "t"}},     // empty rest does not read
      {" lqs5, etm2,t", {false, false, 0, 0.0f, 0.0f, "t"}},  // nothing is trimmed
      {",,", {false, false, 0, 0.0f, 0.0f, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_tags(c.keywords), c.fields) << c.keywords;
  // The etm tag with nan is checked on its own, since a NaN field would make the whole-struct
  // comparison fail.
  EXPECT_TRUE(std::isnan(read_tags("etmnan").day_factor));
}

}  // namespace
}  // namespace morvane::query
