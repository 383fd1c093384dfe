/*
 * Wraps a loaded SteamApi in a shared, mutex-guarded SteamClient.
 */
#include "platform/steam/steam_client.hpp"

namespace morvane::steam {

SteamClientHandle make_client_handle(SteamApi api) {
  return std::make_shared<SteamClient>(std::move(api));
}

}  // namespace morvane::steam
