#pragma once
// Where the launcher finds and puts things in the DayZ install folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace morvane::service {

inline constexpr std::uint32_t DAYZ_APP_ID = 221100;
inline constexpr std::size_t kInstallDirBufferSize = 2048;
// The install folder, its parent and its grandparent must exist.
inline constexpr std::size_t kMinimumAncestorCount = 3;
inline constexpr std::string_view kModsEntry = "mods";
inline constexpr std::string_view kGameProgram = "DayZ_BE.exe";

// The number of paths from `folder` up to one without a parent: the folder
// itself, its parent, and so on. "/" and "" have no parent; every other
// path's parent is the path without its last name ("." names inside a path
// do not count, repeated and trailing slashes neither). So
// "/games/DayZ" counts 3, "/DayZ" 2, "/" and "" 1.
std::size_t ancestor_count(std::string_view folder);

// The Workshop content folder of DayZ: the install folder's grandparent
// joined with workshop/content/221100.
std::filesystem::path workshop_content_folder(std::string_view install_folder);

}  // namespace morvane::service
