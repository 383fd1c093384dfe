#pragma once
// The one Steam client of the process, behind an asynchronous mutex: every
// use of Steam holds the mutex for as long as it talks to Steam.
#include <memory>

#include "platform/runtime/async_mutex.hpp"
#include "platform/steam/steam_api.hpp"

namespace morvane::steam {

struct SteamClient {
  explicit SteamClient(SteamApi steam_api) : api(std::move(steam_api)) {}
  rt::AsyncMutex mutex;
  // The initialised Steam API; use it only while holding `mutex`.
  SteamApi api;
};

using SteamClientHandle = std::shared_ptr<SteamClient>;

SteamClientHandle make_client_handle(SteamApi api);

}  // namespace morvane::steam
