#pragma once
// Starting this program again within its own process, with another
// environment: a way to change the environment without writing it while
// other threads may read it.
#include <string>
#include <vector>

#include "platform/os/os_error.hpp"

namespace morvane::os {

// Replaces this process's program by a new start of its executable with the
// arguments it was started with and `environment` ("NAME=value" texts). The
// process keeps its id, its name (the last part of the path it was started
// under, which ps and pgrep show) and its descriptors that are not
// close-on-exec. Started by the path it was started under when that still
// names this executable, by /proc/self/exe (and named "exe") when not.
// Returns only when the start failed, with the error.
OsError restart_self(const std::vector<std::string>& environment);

// True when this program was started by restart_self (the kernel passed on
// /proc/self/exe, or /dev/fd/N/NAME for a start by a folder's descriptor, as
// the path it started), so a caller can restart at most once. A program that
// another one started the same way through a folder's descriptor counts as
// restarted too, and is then not restarted; one started by its own
// descriptor alone (/dev/fd/N) is restarted as any other.
bool restarted_self();

}  // namespace morvane::os
