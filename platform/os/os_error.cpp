/*
 * Builds the text of an OsError from the system category's message for its code.
 */
#include "platform/os/os_error.hpp"

#include <string>
#include <system_error>

namespace morvane::os {

std::string OsError::message() const {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace morvane::os
