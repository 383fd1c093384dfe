#include "platform/webview/one_shot_bodies.hpp"

#include <gtest/gtest.h>

#include <set>

namespace morvane::webview {
namespace {

TEST(OneShotBodies, EachBodyIsTakenOnceUnderItsOwnUnguessablePath) {
  OneShotBodies bodies;
  const std::string a = bodies.keep({"first", "text/plain"});
  const std::string b = bodies.keep({"second", "application/json"});
  for (const std::string& path : {a, b}) {
    ASSERT_TRUE(OneShotBodies::is_one_shot_path(path)) << path;
    const std::string key = path.substr(OneShotBodies::kPrefix.size());
    EXPECT_EQ(key.size(), 32u) << path;
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << path;
  }
  EXPECT_NE(a, b);

  // Neither a path next to one handed out, nor the prefix alone, nor one in
  // other case reaches a body.
  for (std::string guess : {std::string(OneShotBodies::kPrefix), a + "0", a.substr(0, a.size() - 1),
                            "/.ONCE/" + a.substr(OneShotBodies::kPrefix.size()), a + "?x"})
    EXPECT_FALSE(bodies.take(guess)) << guess;

  auto second = bodies.take(b);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->bytes, "second");
  EXPECT_EQ(second->content_type, "application/json");
  EXPECT_FALSE(bodies.take(b)) << "a body is served once";
  EXPECT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies.take(a)->bytes, "first");
}

TEST(OneShotBodies, DroppingReleasesWhatWasNotTaken) {
  OneShotBodies bodies;
  const std::string old_page = bodies.keep({"for the old page", "text/plain"});
  bodies.drop_all();
  EXPECT_EQ(bodies.size(), 0u);
  EXPECT_FALSE(bodies.take(old_page));
  const std::string new_page = bodies.keep({"for the new page", "text/plain"});
  EXPECT_NE(new_page, old_page);
  EXPECT_TRUE(bodies.take(new_page));
}

TEST(OneShotBodies, PathsDoNotRepeat) {
  OneShotBodies bodies;
  std::set<std::string> paths;
  for (int i = 0; i < 1000; ++i) paths.insert(bodies.keep({"", "text/plain"}));
  EXPECT_EQ(paths.size(), 1000u);
}

}  // namespace
}  // namespace morvane::webview
