#pragma once
// Starting this program again within its own process, with another
// environment: a way to change the environment without writing it while
// other threads may read it.
#include <string>
#include <vector>

#include "platform/os/os_error.hpp"

namespace morvane::os {

// Replaces this process's program by a new start of its executable
// (/proc/self/exe) with the arguments it was started with and `environment`
// ("NAME=value" texts). The process keeps its id and its descriptors that
// are not close-on-exec. Returns only when the start failed, with the error.
OsError restart_self(const std::vector<std::string>& environment);

// True when this program was started by restart_self (its start named
// /proc/self/exe), so a caller can restart at most once.
bool restarted_self();

}  // namespace morvane::os
