#pragma once
// The `is_running` command: whether the game's own process runs.
#include "platform/runtime/runtime.hpp"
#include "service/outcome.hpp"

namespace morvane::service {

// The game's process name, compared byte for byte.
inline constexpr char kGameProcessName[] = "DayZ_x64.exe";

// Resolves with true when some process is named exactly "DayZ_x64.exe",
// false otherwise (also when the process list cannot be read). Logs nothing
// and never rejects.
rt::awaitable<CommandOutcome> is_running();

}  // namespace morvane::service
