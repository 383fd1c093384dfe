#pragma once
// The `load_subbed_mods` command: the Workshop items the Steam user is
// subscribed to.
#include "platform/runtime/runtime.hpp"
#include "platform/steam/steam_client.hpp"
#include "service/outcome.hpp"

namespace morvane::service {

// Resolves with a JSON array of the subscribed ids, in Steam's order, each
// cut to its low 32 bits; exactly as many entries as Steam counts (entries
// Steam leaves unwritten are 0). The success line is written after the
// Steam client's lock is released. Never rejects.
rt::awaitable<CommandOutcome> load_subbed_mods(steam::SteamClientHandle client);

}  // namespace morvane::service
