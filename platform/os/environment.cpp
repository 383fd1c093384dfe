/*
 * Reads and changes this process's environment variables: set_env writes one through setenv and
 * reports errno on failure, while environment_with copies environ as NAME=value texts, drops each
 * entry whose name is in `set`, and appends `set`'s pairs last.
 */
#include "platform/os/environment.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace morvane::os {

std::expected<void, OsError> set_env(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return std::unexpected(OsError{errno});
  return {};
}

std::vector<std::string> environment_with(std::span<const EnvironmentEntry> set) {
  auto entry_of = [](std::string_view entry, std::string_view name) {
    // Matches the whole name only: with the name PATH, PATHX=1 is kept and PATH=/bin is dropped.
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
  };
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry = *e;
    const bool replaced =
        std::ranges::any_of(set, [&](const auto& var) { return entry_of(entry, var.first); });
    if (!replaced) entries.emplace_back(entry);
  }
  for (const auto& [name, value] : set) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace morvane::os
