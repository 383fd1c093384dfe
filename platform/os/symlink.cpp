/*
 * Wraps lstat and symlink for the symbolic-link helpers, turning a failure into false or into the
 * system's error text.
 */
#include "platform/os/symlink.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace morvane::os {

bool is_symlink(const std::filesystem::path& path) {
  struct stat st{};
  // Unlike stat, lstat reports on the link itself rather than on its target.
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISLNK(st.st_mode);
}

std::expected<void, std::string> create_symlink(const std::filesystem::path& target,
                                                const std::filesystem::path& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return std::unexpected(std::system_category().message(errno));
  }
  return {};
}

}  // namespace morvane::os
