// The OS layer: links, started programs, the environment, the process list
// and the data folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

extern char** environ;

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

TEST(Programs, MissingProgramFailsWithTheSystemError) {
  auto started = os::spawn_detached("/nonexistent/program", {});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message(), "No such file or directory (os error 2)");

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
  const std::vector<std::string> args{"two words", "\"quoted\"", "$HOME",       "a;b|c",
                                      "",          "line\nfeed", "back\\slash", ""};
  auto pid = os::spawn_detached(dir.path / "DayZ_BE.exe", args);
  ASSERT_TRUE(pid.has_value()) << pid.error().message();
  EXPECT_TRUE(wait_until_reaped(*pid)) << "the ended child was not reaped";
  EXPECT_EQ(fixtures::read_game_args(dir.path / "DayZ_BE.args"), args);
}

// A started program holds only its standard handles, even while this process
// holds a descriptor without close-on-exec.
TEST(Programs, ChildrenInheritOnlyTheStandardHandles) {
  TempDir dir;
  const fs::path game = dir.path / "DayZ_BE.exe";
  fs::copy_file(FAKE_GAME_PATH, game);
  const int leaked = ::open("/dev/null", O_RDONLY);  // deliberately inheritable
  ASSERT_GE(leaked, 3);

  auto pid = os::spawn_detached(game, {});
  ASSERT_TRUE(pid.has_value()) << pid.error().message();
  EXPECT_TRUE(wait_until_reaped(*pid));
  EXPECT_EQ(fixtures::read_game_fds(dir.path / "DayZ_BE.fds"), (std::vector<int>{0, 1, 2}));
  ::close(leaked);
}

TEST(Environment, SetVariablesReachStartedPrograms) {
  ASSERT_TRUE(os::set_env("SteamAppId", "221100").has_value());
  EXPECT_STREQ(std::getenv("SteamAppId"), "221100");
  TempDir dir;
  const fs::path game = dir.path / "DayZ_BE.exe";
  fs::copy_file(FAKE_GAME_PATH, game);
  auto pid = os::spawn_detached(game, {});
  ASSERT_TRUE(pid.has_value()) << pid.error().message();
  EXPECT_TRUE(wait_until_reaped(*pid));
  EXPECT_NE(fixtures::read_text(dir.path / "DayZ_BE.env").find("SteamAppId=221100\n"),
            std::string::npos);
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
  auto get_env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return value;
  };
  const auto saved_home = get_env("HOME");
  const auto saved_xdg = get_env("XDG_DATA_HOME");
  for (const auto& c : cases) {
    if (c.xdg)
      ::setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(os::local_app_data("io.tesquil.morvane"), fs::path(c.expected));
  }
  if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
  if (saved_xdg)
    ::setenv("XDG_DATA_HOME", saved_xdg->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

TEST(ProcessNames, IncludeThisProcess) {
  const auto names = os::process_names();
  const std::string self = fixtures::read_text("/proc/self/comm");
  EXPECT_NE(std::find(names.begin(), names.end(), self.substr(0, self.size() - 1)), names.end());
}

// A process that has ended but is not yet reaped stays in /proc as a
// zombie; the list leaves it out from the moment it exits. A process whose
// first thread has ended (its own stat says Z) while another thread runs has
// not exited, and stays listed until that thread ends too.
TEST(ProcessNames, LeaveOutAnExitedButUnreapedProcess) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    bool first_thread_ends;  // the program ends its first thread by itself
  } cases[] = {
      {"/bin/sleep", {"60"}, false},
      {LEADER_EXITS_PATH, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    // Named after this test process, so no other process shares the name.
    const std::string name = "zmb-" + std::to_string(::getpid());
    fs::copy_file(c.program, dir.path / name);
    auto listed = [&] { return std::ranges::count(os::process_names(), name); };

    // Started without a reaper: it stays a zombie until the wait below.
    pid_t pid = 0;
    const std::string program = (dir.path / name).string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    const auto proc = "/proc/" + std::to_string(pid);
    auto state = [&](const std::string& stat_file) {
      const auto stat = os::parse_proc_stat(fixtures::read_text(stat_file));
      return stat ? stat->state : '?';
    };
    auto tasks = [&] {
      std::error_code ec;
      const auto count = std::distance(fs::directory_iterator(proc + "/task", ec), {});
      return ec ? 0 : count;
    };
    auto wait_for = [&](auto accept) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!accept() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    // Every check before the kill below expects rather than asserts: the
    // child must end whatever they find.
    if (c.first_thread_ends) {
      // The first thread has ended and the second still runs (a sanitizer's
      // runtime may add a thread of its own).
      wait_for([&] { return state(proc + "/stat") == 'Z' && tasks() >= 2; });
      EXPECT_EQ(state(proc + "/stat"), 'Z');
      EXPECT_GE(tasks(), 2);
    } else {
      // Running once it has become the program (before that it bears the parent's name).
      wait_for([&] { return listed() == 1; });
    }
    EXPECT_EQ(listed(), 1);

    ::kill(pid, SIGKILL);
    wait_for([&] { return state(proc + "/stat") == 'Z' && tasks() <= 1; });
    EXPECT_EQ(state(proc + "/stat"), 'Z');
    EXPECT_EQ(listed(), 0);

    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  }
}

TEST(ProcessStat, TheStateFollowsTheLastParenthesis) {
  struct Case {
    const char* line;
    std::optional<os::ProcessStat> expected;
  } cases[] = {
      {"42 (DayZ_x64.exe) S 1 42 42 0", os::ProcessStat{"DayZ_x64.exe", 'S'}},
      {"42 (DayZ_x64.exe) Z 1 42", os::ProcessStat{"DayZ_x64.exe", 'Z'}},
      {"7 (a b) R 1", os::ProcessStat{"a b", 'R'}},
      // A name that itself looks like the end of a name and a state.
      {"7 (x) Z (y) S 1", os::ProcessStat{"x) Z (y", 'S'}},
      {"7 ((sd-pam)) S 1", os::ProcessStat{"(sd-pam)", 'S'}},
      {"7 () X 1", os::ProcessStat{"", 'X'}},
      {"7 (cut", std::nullopt},
      {"7 (name)", std::nullopt},
      {"7 (name)S", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto stat = os::parse_proc_stat(c.line);
    ASSERT_EQ(stat.has_value(), c.expected.has_value());
    if (!stat) continue;
    EXPECT_EQ(stat->name, c.expected->name);
    EXPECT_EQ(stat->state, c.expected->state);
  }
  EXPECT_TRUE(os::has_exited({"g", 'Z'}));
  EXPECT_TRUE(os::has_exited({"g", 'X'}));
  EXPECT_FALSE(os::has_exited({"g", 'S'}));
}
