#pragma once
// The directory service's base address built into the program (the CMake
// cache variable MORVANE_DIRECTORY_URL). The program reads no setting at run time.
#include <string_view>

#ifndef MORVANE_DIRECTORY_URL
#error "MORVANE_DIRECTORY_URL is set by service/servers/CMakeLists.txt"
#endif

namespace morvane::service {

inline constexpr std::string_view DIRECTORY_URL = MORVANE_DIRECTORY_URL;

}  // namespace morvane::service
