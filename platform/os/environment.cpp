#include "platform/os/environment.hpp"

#include <cerrno>
#include <cstdlib>

namespace morvane::os {

std::expected<void, OsError> set_env(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return std::unexpected(OsError{errno});
  return {};
}

}  // namespace morvane::os
