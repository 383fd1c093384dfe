#include "service/mods/subscriptions.hpp"

#include <cstdint>
#include <exception>
#include <vector>

#include "platform/json/writer.hpp"
#include "platform/log/log.hpp"
#include "service/result/result.hpp"

namespace morvane::service {
namespace {

// Runs under the lock, without any wait.
std::vector<std::uint32_t> subscribed_ids(steam::SteamApi& api) {
  steam::ISteamUGC* ugc = api.steam_ugc();
  if (ugc == nullptr) {
    // Steam started but handed out no Workshop interface: report no
    // subscriptions rather than fail the page's start-up.
    MORVANE_WARN(log::kTarget, "Steam gave no Workshop interface; no subscriptions listed");
    return {};
  }
  const std::uint32_t count = api.get_num_subscribed_items(ugc);
  std::vector<std::uint64_t> buffer;
  std::vector<std::uint32_t> ids;
  try {
    // The count comes from the Steam library; a nonsensical one must not
    // take the process down.
    buffer.assign(count, 0);
    ids.reserve(count);
  } catch (const std::exception&) {
    MORVANE_WARN(log::kTarget, "Steam reported {} subscriptions; too many to list", count);
    return {};
  }
  api.get_subscribed_items(ugc, buffer.data(), count);
  for (std::uint64_t id : buffer) ids.push_back(static_cast<std::uint32_t>(id));
  return ids;
}

}  // namespace

rt::awaitable<CommandOutcome> load_subbed_mods(steam::SteamClientHandle client) {
  std::vector<std::uint32_t> ids;
  {
    auto guard = co_await client->mutex.lock();
    ids = subscribed_ids(client->api);
  }
  co_return report_result("load_subbed_mods", json::to_json(ids));
}

}  // namespace morvane::service
