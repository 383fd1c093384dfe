#pragma once
// Environment variables of this process; programs it starts inherit them.
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/os_error.hpp"

namespace morvane::os {

using EnvironmentEntry = std::pair<std::string, std::string>;  // name, value

// Sets a variable of this process. setenv is not safe while another thread
// may read the environment (getenv): call it only where none can.
std::expected<void, OsError> set_env(const std::string& name, const std::string& value);

// This process's environment as "NAME=value" texts, in its order, without
// the entries of the names in `set`, then `set`'s own. Only reads the
// environment.
std::vector<std::string> environment_with(std::span<const EnvironmentEntry> set);

}  // namespace morvane::os
