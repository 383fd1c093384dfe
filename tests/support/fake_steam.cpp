#include "tests/support/fake_steam.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "shell/logging/logger.hpp"

namespace morvane::fixtures {
namespace {

std::filesystem::path make_temp_folder(const char* prefix) {
  // mkdtemp needs a template ending in six X characters and replaces them in place, which is why
  // the writable data() buffer is passed.
  std::string tmpl = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  return tmpl;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Quotes and backslashes get a backslash in front, so a path can sit inside a JSON string.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

std::string read_text(const std::filesystem::path& path) {
  // The file is read in binary mode so no newline translation happens. A missing file gives an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> read_game_args(const std::filesystem::path& path) {
  std::vector<std::string> args;
  std::ifstream in(path, std::ios::binary);
  // Arguments are split at zero bytes, and a last argument with no zero byte after it is still
  // returned.
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

std::vector<int> read_game_fds(const std::filesystem::path& path) {
  std::vector<int> fds;
  // std::stoi throws on a line that does not start with a number.
  for (const auto& line : read_lines(path)) fds.push_back(std::stoi(line));
  return fds;
}

FakeSteam::FakeSteam() : root_(make_temp_folder("morvane-steam-")) {
  // create_directories builds the whole steamapps/common/DayZ chain under the new root.
  std::filesystem::create_directories(install_dir());
}

FakeSteam::~FakeSteam() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(root_, ec);
}

std::string FakeSteam::base_members() const {
  // The members are returned without braces, so callers can append more before write_state wraps
  // them.
  return "\"running\":true,\"journal\":" + json_string((root_ / "journal.log").string()) +
         ",\"install_dir\":" + json_string(install_dir().string()) + ",\"persona\":\"Survivor\"";
}

void FakeSteam::write_state(const std::string& members) {
  // trunc replaces any earlier state completely.
  std::ofstream(root_ / "state.json", std::ios::binary | std::ios::trunc) << "{" << members << "}";
}

steam::SteamClientHandle FakeSteam::start(bool init) {
  ::setenv("MORVANE_STEAM_STANDIN_STATE", (root_ / "state.json").c_str(), 1);
  ::unsetenv("MORVANE_STEAM_STANDIN_JOURNAL");
  // The state path is exported above, before the library is loaded and initialised.
  auto api = steam::SteamApi::load(STANDIN_PATH);
  EXPECT_TRUE(api.has_value()) << api.error();
  // EXPECT_TRUE does not stop the test, so the abort keeps *api from being read when loading
  // failed.
  if (!api) std::abort();
  if (init) {
    EXPECT_TRUE(api->init());
    api->manual_dispatch_init();
  }
  // Deleting the journal after initialisation leaves journal() with only the calls made from here
  // on.
  std::filesystem::remove(root_ / "journal.log");
  return steam::make_client_handle(std::move(*api));
}

std::vector<std::string> FakeSteam::journal() const { return read_lines(root_ / "journal.log"); }

void FakeSteam::install_fake_game() const {
  std::filesystem::copy_file(FAKE_GAME_PATH, install_dir() / "DayZ_BE.exe",
                             std::filesystem::copy_options::overwrite_existing);
}

std::optional<std::vector<std::string>> FakeSteam::wait_for_game_args(
    std::chrono::milliseconds bound) const {
  // Waiting uses steady_clock, so wall-clock changes do not shorten or extend the wait. The file
  // is checked every 5 ms.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!std::filesystem::exists(game_args_file())) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return read_game_args(game_args_file());
}

void RecordingApp::emit_all(std::string_view event, std::string json) {
  {
    std::lock_guard lock(mutex_);
    // Only the push is locked. Waiters are notified after the lock is released.
    events_.emplace_back(std::string(event), std::move(json));
  }
  arrived_.notify_all();
}

std::vector<std::pair<std::string, std::string>> RecordingApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingApp::mod_downloads() const {
  std::vector<std::string> payloads;
  for (const auto& [event, json] : events()) {
    if (event == "mod_download") payloads.push_back(json);
  }
  return payloads;
}

bool RecordingApp::wait_for(std::size_t count, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  // The predicate is checked under the lock. The call returns false if `bound` passes with fewer
  // events.
  return arrived_.wait_for(lock, bound, [&] { return events_.size() >= count; });
}

LogCapture::LogCapture() : root_(make_temp_folder("morvane-log-")) {
  log::LoggerOptions options;
  options.folder = root_ / "logs";
  options.out = nullptr;
  // The folder is created first because the logger's writes fail while its folder is missing.
  std::filesystem::create_directories(options.folder);
  log::install(std::make_unique<log::Logger>(log::default_filter(), std::move(options)));
}

LogCapture::~LogCapture() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::string LogCapture::text() const {
  std::string all;
  std::error_code ec;
  // With ec, a missing logs folder yields an empty string. Day files are joined in directory
  // order, which need not be date order.
  for (const auto& entry : std::filesystem::directory_iterator(root_ / "logs", ec)) {
    all += read_text(entry.path());
  }
  return all;
}

}  // namespace morvane::fixtures
