#pragma once
// The start-up hook: titles the main window, presents the process to Steam
// as DayZ and initialises Steam. On failure the user is told with a message
// box and start-up fails.
#include <expected>
#include <filesystem>
#include <string>

#include "shell/main/shell_app.hpp"

namespace morvane::shell {

inline constexpr std::string_view kDayZAppId = "221100";
inline constexpr std::string_view kSteamNotRunning = "Steam not running";

// Runs once on the UI thread, after the hidden main window exists and before
// the event loop. `steam_library` is the Steam client library to load.
std::expected<void, std::string> setup_hook(
    ShellApp& app, const std::filesystem::path& steam_library);

}  // namespace morvane::shell
