// is_running against real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <thread>

#include "platform/os/process.hpp"
#include "service/game/running.hpp"
#include "tests/support/fake_steam.hpp"

using namespace morvane;
namespace fs = std::filesystem;

namespace {

// A copy of /bin/sleep under another name, sleeping until killed.
class NamedSleeper {
 public:
  // The process is named after the copied file, which lets each sleeper pose as a different
  // program. If the spawn fails, pid_ stays 0 and stop does nothing.
  NamedSleeper(const fs::path& dir, const std::string& name) {
    fs::copy_file("/bin/sleep", dir / name);
    auto started = os::spawn_detached(dir / name, {"60"});
    EXPECT_TRUE(started.has_value());
    pid_ = started.value_or(0);
  }
  ~NamedSleeper() { stop(); }
  // Setting pid_ to 0 at the end means calling stop early and again from the destructor kills only
  // once.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // The reaper removes it from the process list; wait for that, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // /proc/<pid> stays until the process is reaped, so the loop polls every 5 ms for up to 10 s
    // before checks run. Without it, is_running could still see the killed game.
    while (fs::exists("/proc/" + std::to_string(pid_)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

// check runs is_running to completion and returns its answer.
service::CommandOutcome check() { return fixtures::run_task(service::is_running()); }

}  // namespace

TEST(IsRunning, TrueOnlyForAProcessNamedExactlyDayZx64) {
  std::string t = (fs::temp_directory_path() / "morvane-run-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of the buffer in place, which is why it takes the mutable string's
  // data.
  const fs::path dir = ::mkdtemp(t.data());

  {
    NamedSleeper lower(dir, "dayz_x64.exe");
    NamedSleeper upper(dir, "DayZ_x64.EXE");
    NamedSleeper launcher(dir, "DayZ_BE.exe");
    NamedSleeper longer(dir, "DayZ_x64.exe2");
    // Near misses in case, in the launcher's name, and with an extra trailing character must all
    // count as not running.
    EXPECT_EQ(check(), service::resolve_json("false"));

    NamedSleeper game(dir, "DayZ_x64.exe");
    EXPECT_EQ(check(), service::resolve_json("true"));
    // Once the exact name is gone, the answer turns back to false.
    game.stop();
    EXPECT_EQ(check(), service::resolve_json("false"));
  }
  fs::remove_all(dir);
}
