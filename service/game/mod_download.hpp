#pragma once
// The `mod_download` event: a Workshop item's download progress.
#include <cstdint>

#include "service/app_handle.hpp"

namespace morvane::service {

inline constexpr char kModDownloadEvent[] = "mod_download";

// Sends [id,percent] to every window: the id in decimal, the percentage as
// the shortest decimal of the 32-bit float (0.0, 33.333336, 100.0), null
// when not finite. Delivery failures are the shell's and are not reported.
void emit_mod_download(AppHandle& app, std::uint64_t id, float percent);

}  // namespace morvane::service
