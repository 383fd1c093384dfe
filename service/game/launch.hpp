#pragma once
// The `launch` command: start DayZ connected to a server with its mods,
// after making sure of the `mods` link and downloading every mod through
// Steam. The Steam client's lock is held for the whole run.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "platform/steam/steam_client.hpp"
#include "service/app_handle.hpp"
#include "service/game/launch_error.hpp"
#include "service/outcome.hpp"

namespace morvane::service {

// The period of the item-state poll.
inline constexpr std::chrono::milliseconds DOWNLOAD_POLL{100};
// How long an item may show the same state and byte counts before the
// launch gives up on it.
inline constexpr std::chrono::milliseconds DOWNLOAD_STALL_LIMIT{std::chrono::minutes(10)};
// Written in the log in place of the password.
inline constexpr std::string_view kPasswordMask = "********";

struct LaunchTimings {
  std::chrono::milliseconds poll = DOWNLOAD_POLL;
  std::chrono::milliseconds stall_limit = DOWNLOAD_STALL_LIMIT;
};

// The command: runs `run_launch` and reports its outcome under "launch"
// (resolves with null, or a Warn line and a null rejection).
rt::awaitable<CommandOutcome> launch(std::shared_ptr<AppHandle> app,
                                     steam::SteamClientHandle client, std::string addr,
                                     std::vector<std::uint64_t> mods,
                                     std::optional<std::string> password,
                                     LaunchTimings timings = {});

// The launch itself, without the result step. The lock is released when
// this returns.
rt::awaitable<std::expected<void, LaunchFailure>> run_launch(
    std::shared_ptr<AppHandle> app, steam::SteamClientHandle client, std::string addr,
    std::vector<std::uint64_t> mods, std::optional<std::string> password, LaunchTimings timings);

// The command line as the log shows it: the program and each argument
// quoted with debug escapes, separated by single blanks, with the argument
// at `masked` (when given) replaced by the password mask.
std::string command_line_text(const std::string& program, const std::vector<std::string>& args,
                              std::optional<std::size_t> masked);

}  // namespace morvane::service
