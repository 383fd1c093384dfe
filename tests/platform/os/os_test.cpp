// The OS layer: links, program runs, the environment and the data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "platform/os/app_data.hpp"
#include "platform/os/environment.hpp"
#include "platform/os/process.hpp"
#include "platform/os/process_list.hpp"
#include "platform/os/symlink.hpp"
#include "tests/support/fake_steam.hpp"

using namespace morvane;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path = [] {
    std::string t = (fs::temp_directory_path() / "morvane-os-XXXXXX").string();
    return fs::path(::mkdtemp(t.data()));
  }();
  ~TempDir() { fs::remove_all(path); }
};

// Waits until the process is gone from /proc (ended and reaped).
bool wait_until_reaped(pid_t pid, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (fs::exists("/proc/" + std::to_string(pid))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

TEST(Symlink, TestLooksAtTheEntryItself) {
  TempDir dir;
  fs::create_directory(dir.path / "folder");
  std::ofstream(dir.path / "file") << "x";
  fs::create_symlink(dir.path / "folder", dir.path / "to-folder");
  fs::create_symlink(dir.path / "missing", dir.path / "dangling");

  EXPECT_TRUE(os::is_symlink(dir.path / "to-folder"));
  EXPECT_TRUE(os::is_symlink(dir.path / "dangling"));
  EXPECT_FALSE(os::is_symlink(dir.path / "folder"));
  EXPECT_FALSE(os::is_symlink(dir.path / "file"));
  EXPECT_FALSE(os::is_symlink(dir.path / "absent"));
}

TEST(Symlink, CreationPointsAtTheTargetOrCarriesTheSystemText) {
  TempDir dir;
  ASSERT_TRUE(os::create_symlink("/some/where", dir.path / "link").has_value());
  EXPECT_EQ(fs::read_symlink(dir.path / "link"), "/some/where");

  auto again = os::create_symlink("/else", dir.path / "link");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "File exists");
  auto no_parent = os::create_symlink("/else", dir.path / "absent" / "link");
  ASSERT_FALSE(no_parent.has_value());
  EXPECT_EQ(no_parent.error(), "No such file or directory");
}

TEST(RunCapture, CapturesBothStreamsAndTheExitCode) {
  auto run = os::run_capture("/bin/sh", {"-c", "cat; echo out; echo err >&2; exit 3"});
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(run->out, "out\n");  // standard input is empty (/dev/null)
  EXPECT_EQ(run->err, "err\n");

  // More than a pipe holds, on both streams at once.
  auto big = os::run_capture("/bin/sh", {"-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"});
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->out.size(), 300000u);
  EXPECT_EQ(big->err.size(), 300000u);

  auto killed = os::run_capture("/bin/sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed.has_value());
  EXPECT_FALSE(killed->exit_code.has_value());
}

TEST(Programs, MissingProgramFailsWithTheSystemError) {
  auto run = os::run_capture("/nonexistent/program", {});
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message(), "No such file or directory (os error 2)");

  auto started = os::spawn_detached("/nonexistent/program", {});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().code, ENOENT);

  TempDir dir;
  std::ofstream(dir.path / "plain") << "#!/bin/sh\n";
  fs::permissions(dir.path / "plain", fs::perms::owner_read | fs::perms::owner_write);
  auto not_executable = os::spawn_detached(dir.path / "plain", {});
  ASSERT_FALSE(not_executable.has_value());
  EXPECT_EQ(not_executable.error().message(), "Permission denied (os error 13)");
}

TEST(SpawnDetached, PassesArgumentsVerbatimAndLeavesNoZombie) {
  TempDir dir;
  fs::copy_file(FAKE_GAME_PATH, dir.path / "DayZ_BE.exe");
  const std::vector<std::string> args{"two words", "\"quoted\"", "$HOME", "a;b|c", "", "back\\slash"};
  auto pid = os::spawn_detached(dir.path / "DayZ_BE.exe", args);
  ASSERT_TRUE(pid.has_value()) << pid.error().message();
  EXPECT_TRUE(wait_until_reaped(*pid)) << "the ended child was not reaped";
  EXPECT_EQ(fixtures::read_lines(dir.path / "DayZ_BE.args"), args);
}

TEST(Environment, SetVariablesReachStartedPrograms) {
  ASSERT_TRUE(os::set_env("SteamAppId", "221100").has_value());
  EXPECT_EQ(os::get_env("SteamAppId"), "221100");
  EXPECT_EQ(os::get_env("MORVANE_SURELY_UNSET_VARIABLE"), std::nullopt);
  auto run = os::run_capture("/bin/sh", {"-c", "printf %s \"$SteamAppId\""});
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "221100");
  EXPECT_FALSE(os::set_env("bad=name", "x").has_value());
}

TEST(LocalAppData, FollowsXdgDataHomeThenHome) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* expected;
  } cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg/io.tesquil.morvane"},
      {nullptr, "/home/u", "/home/u/.local/share/io.tesquil.morvane"},
      {"", "/home/u", "/home/u/.local/share/io.tesquil.morvane"},
      {"relative/dir", "/home/u", "/home/u/.local/share/io.tesquil.morvane"},
  };
  const auto saved_home = os::get_env("HOME");
  const auto saved_xdg = os::get_env("XDG_DATA_HOME");
  for (const auto& c : cases) {
    if (c.xdg) ::setenv("XDG_DATA_HOME", c.xdg, 1); else ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(os::local_app_data("io.tesquil.morvane"), fs::path(c.expected));
  }
  if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
  if (saved_xdg) ::setenv("XDG_DATA_HOME", saved_xdg->c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

TEST(ProcessNames, IncludeThisProcess) {
  const auto names = os::process_names();
  const std::string self = fixtures::read_text("/proc/self/comm");
  EXPECT_NE(std::find(names.begin(), names.end(), self.substr(0, self.size() - 1)), names.end());
}
