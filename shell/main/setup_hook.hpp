#pragma once
// Presenting the process to Steam as DayZ, and the start-up hook: it titles
// the main window and initialises Steam. On failure the user is told with a
// message box and start-up fails.
#include <expected>
#include <filesystem>
#include <string>

#include "shell/main/shell_app.hpp"

namespace morvane::shell {

inline constexpr std::string_view kDayZAppId = "221100";
inline constexpr std::string_view kSteamNotRunning = "Steam not running";

// Makes SteamAppId and SteamGameId the DayZ app id for the rest of the
// process; Steam and every program started later (the game) read them.
// Called first thing at start-up. The process already has a second thread
// then: the WebKit library's initialiser allocates through JavaScriptCore's
// allocator, which starts its scavenger thread before main. setenv is not
// safe against a getenv on another thread, so when either variable is
// missing or holds another value, the program starts itself again in this
// process (os::restart_self) with an environment that holds both, and does
// not return; the new start finds them set and goes on. Only when that
// restart fails, or a restarted program still lacks them, are they set with
// setenv after all, and a warning says so. Setting them earlier, from a
// function in the executable's .preinit_array, would run while the process
// still has one thread, but is lost: the C library's start-up sets environ
// from the original environment after that function has run.
void set_steam_environment();

// Runs once on the UI thread, after the hidden main window exists and before
// the event loop. `steam_library` is the Steam client library to load. The
// Steam variables are set by then (set_steam_environment).
std::expected<void, std::string> setup_hook(ShellApp& app,
                                            const std::filesystem::path& steam_library);

}  // namespace morvane::shell
