/*
 * Finds the per-user local data folder for a named application. An absolute XDG_DATA_HOME is used
 * when it is set. Otherwise the folder is .local/share under the home folder, which comes from
 * HOME or else the password database.
 */
#include "platform/os/app_data.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace morvane::os {
namespace {

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  // When the entry's strings do not fit this buffer, getpwuid_r fails and the empty path is
  // returned.
  std::vector<char> buffer(16384);
  struct passwd pw{};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::expected<std::filesystem::path, std::string> local_app_data(std::string_view name) {
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / name;
  }
  std::filesystem::path home = home_folder();
  if (home.empty()) return std::unexpected(std::string("no home folder for the local data folder"));
  return home / ".local" / "share" / name;
}

}  // namespace morvane::os
