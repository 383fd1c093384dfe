#pragma once
// The directory service's base address built into a program. Each program
// target gives it with morvane_directory_url() in the root CMakeLists.txt
// (`morvane` the CMake cache variable MORVANE_DIRECTORY_URL; the test
// programs have their own). The program reads no setting at run time.
#include <string_view>

#ifndef MORVANE_BUILT_IN_DIRECTORY_URL
#error "no directory address: give this target one with morvane_directory_url()"
#endif

namespace morvane::service {

inline constexpr std::string_view DIRECTORY_URL = MORVANE_BUILT_IN_DIRECTORY_URL;

}  // namespace morvane::service
