// The launch's path rules and the texts it writes.
#include <gtest/gtest.h>

#include "platform/text/debug_quote.hpp"
#include "service/game/install_paths.hpp"
#include "service/game/launch.hpp"
#include "service/game/launch_error.hpp"

using namespace morvane::service;

// ancestor_count is one more than the number of named components, and empty or "." components do
// not count: "/games//DayZ/" names games and DayZ, so 3, and "steam/common/DayZ" gives 4.
// workshop_content_folder takes the install folder's grandparent and appends
// workshop/content/221100, which stays at "/" or the empty relative path when nothing is left to
// strip.
TEST(InstallPaths, AncestorsAndWorkshopFolder) {
  struct Case {
    const char* install;
    std::size_t ancestors;
    const char* workshop;
  } cases[] = {
      {"/home/u/.steam/steamapps/common/DayZ", 7,
       "/home/u/.steam/steamapps/workshop/content/221100"},
      {"/games/DayZ", 3, "/workshop/content/221100"},
      {"/games//DayZ/", 3, "/workshop/content/221100"},
      {"/games/./DayZ", 3, "/workshop/content/221100"},
      {"/DayZ", 2, "/workshop/content/221100"},
      {"/", 1, "/workshop/content/221100"},
      {"", 1, "workshop/content/221100"},
      {"steam/common/DayZ", 4, "steam/workshop/content/221100"},
  };
  for (const auto& c : cases) {
    // Each case is labelled with its install path so that a failure shows which case broke.
    SCOPED_TRACE(c.install);
    EXPECT_EQ(ancestor_count(c.install), c.ancestors);
    EXPECT_EQ(workshop_content_folder(c.install), std::filesystem::path(c.workshop));
  }
}

TEST(LaunchError, DisplayAndDebugTexts) {
  EXPECT_EQ(LaunchError::bad_root_path().display_text(), "Bad DayZ path");
  EXPECT_EQ(LaunchError::bad_root_path().debug_text(), "BadRootPath");
  // The message holds quotes and a newline, so it can show the difference between the two texts.
  const auto mklink = LaunchError::mklink_failed("Access \"denied\"\n");
  // The display text splices the message in unchanged, while the debug text escapes it inside a
  // quoted argument.
  EXPECT_EQ(mklink.display_text(), "Failed to create `mods` junction: Access \"denied\"\n");
  EXPECT_EQ(mklink.debug_text(), R"(MklinkFailed("Access \"denied\"\n"))");
  // The stall length is shown in whole seconds, so 10 minutes becomes 600 s.
  EXPECT_EQ(LaunchError::download_stalled(111, std::chrono::minutes(10)).display_text(),
            "Download of mod 111 made no progress for 600 s");
  // An OS failure shows the system's message for the code, followed by the code itself.
  EXPECT_EQ(display_text(LaunchFailure(morvane::os::OsError{2})),
            "No such file or directory (os error 2)");
}

TEST(CommandLineText, QuotesEachPartAndMasksThePassword) {
  const std::vector<std::string> args{"-name", "Sur \"v\"", "-password", "hunter2",
                                      "-mod=mods\\1;"};
  // The third argument is the index in args of the value to mask, so "hunter2" at index 3 becomes
  // asterisks. Each part is wrapped in double quotes, with inner quotes escaped and the single
  // backslash in mods\1 doubled.
  EXPECT_EQ(command_line_text("/g/DayZ_BE.exe", args, 3),
            R"("/g/DayZ_BE.exe" "-name" "Sur \"v\"" "-password" "********" "-mod=mods\\1;")");
  // With no index, nothing is masked.
  EXPECT_EQ(command_line_text("/g/x", {"a"}, std::nullopt), R"("/g/x" "a")");
}
