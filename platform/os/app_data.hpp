#pragma once
// The per-user application-data folder.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace morvane::os {

// $XDG_DATA_HOME (when set to an absolute path) or ~/.local/share, joined
// with `name`. Fails only when neither that variable nor a home folder is
// known. The folder is not created.
std::expected<std::filesystem::path, std::string> local_app_data(std::string_view name);

}  // namespace morvane::os
