#pragma once
// Starting programs with an argument vector, never through a shell. Each
// child inherits this process's environment, working folder and standard
// handles, and no other descriptor: everything above standard error is
// closed in the child.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/os_error.hpp"

namespace morvane::os {

// Starts `program` with `args` and does not wait for it. The child is
// reaped when it ends, through the worker pool's event loop (a wait on its
// process descriptor, which takes no thread), so no zombie is left behind;
// unless no descriptor can be opened for it (the descriptor limit reached,
// or a kernel before 5.3): it then stays unreaped until the program exits.
// Returns the child's process id. Fails when the program cannot be started
// (missing, not executable).
std::expected<pid_t, OsError> spawn_detached(const std::filesystem::path& program,
                                             const std::vector<std::string>& args);

}  // namespace morvane::os
