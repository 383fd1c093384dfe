#include "platform/webview/page_origin.hpp"

#include <gtest/gtest.h>

namespace morvane::webview {
namespace {

TEST(PageOrigin, OnlyTheProgramsOwnHostAndSchemeAreItsPage) {
  struct Case {
    const char* uri;
    bool own;
  };
  const Case cases[] = {
      {"morvane://app/", true},
      {"morvane://app/index.html", true},
      {"MORVANE://APP/index.html#x", true},
      {"morvane://app", true},
      {"morvane://app.example/", false},
      {"morvane://other/index.html", false},
      {"morvane://user@app/", false},
      {"morvane:app/index.html", false},
      {"file:///tmp/morvane://app/x.html", false},
      {"http://127.0.0.1:8080/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_page(c.uri, "morvane"), c.own) << c.uri;
  EXPECT_FALSE(is_own_page("morvane://app/", ""));
}

TEST(PageOrigin, FragmentStepsStayInTheSameDocument) {
  EXPECT_TRUE(is_fragment_step("morvane://app/index.html", "morvane://app/index.html#a"));
  EXPECT_TRUE(is_fragment_step("morvane://app/index.html#a", "morvane://app/index.html#b"));
  // The same address without a fragment loads the document again.
  EXPECT_FALSE(is_fragment_step("morvane://app/index.html", "morvane://app/index.html"));
  EXPECT_FALSE(is_fragment_step("morvane://app/index.html#a", "morvane://app/index.html"));
  EXPECT_FALSE(is_fragment_step("morvane://app/index.html", "morvane://app/other.html#a"));
  EXPECT_FALSE(is_fragment_step("", "morvane://app/index.html#a"));
}

TEST(PageOrigin, NamesTheSenderWithoutCredentialsOrPath) {
  EXPECT_EQ(origin_of("file:///tmp/dropped.html"), "file://");
  EXPECT_EQ(origin_of("http://user:secret@127.0.0.1:8080/x?y#z"), "http://127.0.0.1:8080");
  EXPECT_EQ(origin_of("about:blank"), "about:");
  EXPECT_EQ(origin_of(""), "(no address)");
  EXPECT_EQ(origin_of("data:text/html,<script>secret()</script>"), "data:");
  // A host is shown escaped and cut, as any text from outside.
  EXPECT_EQ(origin_of("http://a\nb\u202e.example/x"), "http://a\\nb\\u{202e}.example");
  const std::string long_host = "http://" + std::string(200, 'h') + "/path";
  EXPECT_EQ(origin_of(long_host), "http://" + std::string(kMaxShownOrigin - 7, 'h') + "…");
}

}  // namespace
}  // namespace morvane::webview
