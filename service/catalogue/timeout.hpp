#pragma once
#include <chrono>

namespace morvane::service {

// The whole request, body included, must finish within this time (both catalogues).
inline constexpr std::chrono::milliseconds CATALOGUE_TIMEOUT{30'000};

}  // namespace morvane::service
