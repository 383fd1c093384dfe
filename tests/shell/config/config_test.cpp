// The built-in configuration.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/config/config.hpp"

namespace morvane::shell {
namespace {

// kVersionText must parse as 1.3.0; a version needs exactly three dot-separated decimal parts,
// with no leading zero, sign, prefix, trailing text, or part too large to hold.
TEST(Version, ParsesOnlyFullSemanticVersions) {
  auto v = parse_version(kVersionText);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 3u);
  EXPECT_EQ(v->patch, 0u);
  EXPECT_EQ(v->text(), "1.3.0");
  EXPECT_EQ(parse_version("10.20.30")->text(), "10.20.30");

  for (const char* bad : {"", "1", "1.3", "1.3.", "1.3.0.", "1.3.0x", "v1.3.0", "01.3.0", "1..0",
                          "-1.3.0", "1.3.0 ", "99999999999.0.0"})
    EXPECT_FALSE(parse_version(bad).has_value()) << bad;
}

TEST(Icon, IsA32By32RgbaImageWithTransparentCorners) {
  auto icon = app_icon();
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba[3], 0);                         // top-left corner
  // 4096 bytes is 32*32 pixels of 4 bytes each; the centre pixel (16,16) has its alpha byte at
  // (16*32+16)*4+3 = 2115.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);  // centre
}

}  // namespace
}  // namespace morvane::shell
