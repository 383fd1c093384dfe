// The start-up step that gives the process SteamAppId and SteamGameId, run
// in a program of its own: the program and what it starts see both, and the
// program starts itself again at most once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.hpp"
#include "tests/support/temp_cwd.hpp"

extern char** environ;

namespace {

// This process's environment without the Steam variables, plus `extra` and a
// variable that every start must keep.
std::vector<std::string> environment_plus(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("SteamAppId=") && !entry.starts_with("SteamGameId=")) {
      env.push_back(entry);
    }
  }
  env.insert(env.end(), extra.begin(), extra.end());
  env.push_back("MORVANE_PROBE_KEPT=kept");
  return env;
}

TEST(SteamEnvironment, TheProgramAndWhatItStartsSeeBothAndItRestartsAtMostOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> vars;
    std::vector<std::string> args;
    std::string starts;  // one line a start of the program
  } cases[] = {
      {"already set", {"SteamAppId=221100", "SteamGameId=221100"}, {}, "start\n"},
      {"missing", {}, {}, "start\nstart\n"},
      {"one missing", {"SteamGameId=221100"}, {}, "start\nstart\n"},
      {"another value", {"SteamAppId=480", "SteamGameId=221100"}, {}, "start\nstart\n"},
      {"an empty value", {"SteamAppId=", "SteamGameId=221100"}, {}, "start\nstart\n"},
      // A restarted program that still lacks them sets them itself.
      {"lost in a restart", {}, {"restart-without"}, "start\nstart\n"},
  };
  const std::string seen =
      "SteamAppId=221100\nSteamGameId=221100\nname steam_environme\n221100\n221100\nkept\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run =
        morvane::fixtures::run_capture(STEAM_ENVIRONMENT_PROBE, c.args, environment_plus(c.vars));
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0) << run->status;
    EXPECT_EQ(run->out, c.starts + seen);
  }
}

// The kernel names a process after the last part of the path it was started
// under, cut to 15 bytes; a restart keeps that name, whatever the path, and
// happens once for every way of starting the program (by its own descriptor,
// as fexecve does, too).
TEST(SteamEnvironment, ARestartKeepsTheNameTheProgramWasStartedUnder) {
  const TempCwd folder;
  const std::filesystem::path probe = STEAM_ENVIRONMENT_PROBE;
  std::filesystem::create_symlink(probe, "mv-probe");
  std::filesystem::create_symlink(probe, "a-name-longer-than-fifteen-bytes");
  // Inherited by the probe, which is started through it.
  const int descriptor = ::open(probe.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  const std::string by_descriptor = std::to_string(descriptor);
  struct Case {
    std::filesystem::path start;
    std::string name;
  } cases[] = {
      {probe, "steam_environme"},
      {folder.path() / "mv-probe", "mv-probe"},
      {"./mv-probe", "mv-probe"},
      {"a-name-longer-than-fifteen-bytes", "a-name-longer-t"},
      {"/dev/fd/" + by_descriptor, by_descriptor},
  };
  const auto name_line = [](const std::string& out) {
    const std::size_t at = out.find("name ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  struct Start {
    std::vector<std::string> vars;
    std::string starts;
  } starts[] = {{{"SteamAppId=221100", "SteamGameId=221100"}, "start\nSteamAppId"},
                {{}, "start\nstart\nSteamAppId"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.string());
    for (const auto& start : starts) {
      auto run = morvane::fixtures::run_capture(c.start, {}, environment_plus(start.vars));
      ASSERT_TRUE(run.has_value());
      EXPECT_TRUE(run->out.starts_with(start.starts)) << run->out;
      EXPECT_EQ(name_line(run->out), "name " + c.name) << run->out;
    }
  }
  ::close(descriptor);
}

}  // namespace
