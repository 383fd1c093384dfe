#include "shell/main/service_bodies.hpp"

#include "service/game/launch.hpp"
#include "service/game/running.hpp"
#include "service/maps/catalogue.hpp"
#include "service/mods/catalogue.hpp"
#include "service/mods/subscriptions.hpp"
#include "service/servers/directory.hpp"
#include "service/servers/multi_refresh.hpp"
#include "service/servers/refresh.hpp"

namespace morvane::shell {

// Each body is a plain function that returns the service coroutine, whose
// parameters are copied into its frame: nothing refers to the closure once
// the call has returned.
CommandBodies service_bodies(std::string base_url, steam::SteamClientHandle client) {
  CommandBodies b;
  b.load_servers = [base_url] { return service::load_servers(base_url); };
  b.load_mods = [base_url] { return service::load_mods(base_url); };
  b.load_maps = [base_url] { return service::load_maps(base_url); };
  b.load_subbed_mods = [client] { return service::load_subbed_mods(client); };
  b.refresh = [](std::string addr) { return service::refresh(std::move(addr)); };
  b.multi_refresh_info = [](AppPtr app, std::vector<std::string> addrs, std::uint8_t retries) {
    return service::multi_refresh_info(std::move(app), std::move(addrs), retries);
  };
  b.multi_refresh_mods = [](AppPtr app, std::vector<std::string> addrs, std::uint8_t retries) {
    return service::multi_refresh_mods(std::move(app), std::move(addrs), retries);
  };
  b.is_running = [] { return service::is_running(); };
  b.launch = [client](AppPtr app, std::string addr, std::vector<std::uint64_t> mods,
                      std::optional<std::string> password) {
    return service::launch(std::move(app), client, std::move(addr), std::move(mods),
                           std::move(password));
  };
  return b;
}

}  // namespace morvane::shell
