#pragma once
// Environment variables of this process; programs it starts inherit them.
#include <expected>
#include <string>

#include "platform/os/os_error.hpp"

namespace morvane::os {

std::expected<void, OsError> set_env(const std::string& name, const std::string& value);

}  // namespace morvane::os
