#include "shell/main/setup_hook.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/log/log.hpp"
#include "platform/os/environment.hpp"
#include "platform/os/self_restart.hpp"
#include "platform/steam/steam_api.hpp"

namespace morvane::shell {

namespace {

[[noreturn]] void fatal(std::string_view what) {
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

// The loaded and initialised Steam API, or nothing: a library that cannot be
// loaded or lacks a function counts as Steam not running.
std::optional<steam::SteamApi> init_steam(const std::filesystem::path& library) {
  auto api = steam::SteamApi::load(library);
  if (!api) {
    MORVANE_DEBUG(log::kTarget, "Steam library {}: {}", library.string(), api.error());
    return std::nullopt;
  }
  if (!api->init()) return std::nullopt;
  return std::move(*api);
}

}  // namespace

void set_steam_environment() {
  const std::string id(kDayZAppId);
  const os::EnvironmentEntry wanted[] = {{"SteamAppId", id}, {"SteamGameId", id}};
  auto holds = [](const os::EnvironmentEntry& var) {
    const char* value = std::getenv(var.first.c_str());
    return value != nullptr && value == var.second;
  };
  if (std::ranges::all_of(wanted, holds)) return;

  if (!os::restarted_self()) {
    const auto failed = os::restart_self(os::environment_with(wanted));
    MORVANE_WARN(log::kTarget, "cannot start again with the Steam variables: {}", failed.message());
  } else {
    MORVANE_WARN(log::kTarget, "the Steam variables are missing after a new start");
  }
  // Written while another thread runs: the last resort.
  for (const auto& [name, value] : wanted) {
    if (auto set = os::set_env(name, value); !set)
      MORVANE_WARN(log::kTarget, "cannot set {}: {}", name, set.error().message());
  }
}

std::expected<void, std::string> setup_hook(ShellApp& app,
                                            const std::filesystem::path& steam_library) {
  // The window was created just before; its absence is a broken invariant.
  auto main = app.get_window(kMainWindow);
  if (!main) fatal("the main window does not exist");
  if (!main->set_title("Morvane v" + app.version().text())) fatal("cannot title the main window");

  // SteamAppId and SteamGameId come next in the hook's order; they have held
  // the DayZ app id since this program's start (set_steam_environment,
  // first in app_main).

  auto api = init_steam(steam_library);
  if (!api) {
    MORVANE_WARN(log::kTarget, "{}", kSteamNotRunning);
    app.engine().message_box("Error", "Steam is not running. Please start Steam and retry.");
    return std::unexpected(std::string(kSteamNotRunning));
  }
  api->manual_dispatch_init();
  app.set_steam_client(steam::make_client_handle(std::move(*api)));
  return {};
}

}  // namespace morvane::shell
