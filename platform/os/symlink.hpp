#pragma once
// Symbolic links: the test that an entry is one (without following it) and
// their creation.
#include <expected>
#include <filesystem>
#include <string>

namespace morvane::os {

// True when `path` itself is a symbolic link, whatever it points to and
// whether that exists. False when the entry is missing or cannot be read.
bool is_symlink(const std::filesystem::path& path);

// Creates the symbolic link `link` pointing to `target`. A failure carries
// the system's text for the error (e.g. "File exists").
std::expected<void, std::string> create_symlink(const std::filesystem::path& target,
                                                const std::filesystem::path& link);

}  // namespace morvane::os
