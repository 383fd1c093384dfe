#pragma once
// Test fixtures: a temporary Steam folder driven through the stand-in
// library, an application handle that records events, a log captured from
// the real logger, and a bounded wait for a task's result.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "platform/steam/steam_client.hpp"
#include "service/app_handle.hpp"

namespace morvane::fixtures {

std::string read_text(const std::filesystem::path& path);
std::vector<std::string> read_lines(const std::filesystem::path& path);
// The fake game's argument file: each argument ends with a zero byte.
std::vector<std::string> read_game_args(const std::filesystem::path& path);
// The fake game's descriptor file: one number a line.
std::vector<int> read_game_fds(const std::filesystem::path& path);

// A temporary folder laid out like a Steam library:
//   ROOT/steamapps/common/DayZ      the install folder
//   ROOT/state.json, ROOT/journal.log
class FakeSteam {
 public:
  FakeSteam();
  ~FakeSteam();
  FakeSteam(const FakeSteam&) = delete;
  FakeSteam& operator=(const FakeSteam&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path install_dir() const { return root_ / "steamapps/common/DayZ"; }
  std::filesystem::path workshop_dir() const { return root_ / "steamapps/workshop/content/221100"; }

  // The members every state starts with: running, the journal, the install
  // folder and the persona "Survivor". Later repeated members win.
  std::string base_members() const;
  // Writes the state file: `members` is the text inside the braces.
  void write_state(const std::string& members);

  // Points the stand-in at the state file and loads it through the real
  // binding; with `init`, calls SteamAPI_Init (which must succeed) and
  // SteamAPI_ManualDispatch_Init. The journal is emptied afterwards.
  steam::SteamClientHandle start(bool init = true);

  std::vector<std::string> journal() const;

  // Copies the fake game into the install folder as DayZ_BE.exe.
  void install_fake_game() const;
  // The recorded arguments of the fake game, once its file exists.
  std::optional<std::vector<std::string>> wait_for_game_args(
      std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  std::filesystem::path game_args_file() const { return install_dir() / "DayZ_BE.args"; }
  // The descriptors the game held at its start (complete once the arguments are).
  std::vector<int> game_fds() const { return read_game_fds(install_dir() / "DayZ_BE.fds"); }

 private:
  std::filesystem::path root_;
};

// Records every event, in order.
class RecordingApp : public service::AppHandle {
 public:
  void emit_all(std::string_view event, std::string json) override;
  std::vector<std::pair<std::string, std::string>> events() const;
  // Payloads of the `mod_download` events.
  std::vector<std::string> mod_downloads() const;
  // Waits until at least `count` events arrived; false after `bound`.
  bool wait_for(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10));

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// Installs the real process-wide logger with its daily file in a fresh
// temporary logs/ folder (no standard output).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string text() const;

 private:
  std::filesystem::path root_;
};

// Runs `task` on the worker pool and waits for its result; a task that does
// not end within `bound` aborts the test program.
template <class T>
T run_task(rt::awaitable<T> task, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  auto future = boost::asio::co_spawn(rt::workers(), std::move(task), boost::asio::use_future);
  if (future.wait_for(bound) != std::future_status::ready) {
    std::fprintf(stderr, "task did not end in time\n");
    std::abort();
  }
  return future.get();
}

}  // namespace morvane::fixtures
