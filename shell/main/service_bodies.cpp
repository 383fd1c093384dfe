/*
 * Builds the command table by binding each task command's body to the matching launcher service
 * call. Directory loads capture the base address, the subscribed-mods and launch bodies capture
 * the Steam client handle, and the rest capture nothing. Only the multi-refresh and launch bodies
 * use their second argument, the application handle; the others ignore it.
 */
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
CommandTable service_commands(std::string base_url, steam::SteamClientHandle client) {
  CommandTable t;
  // base_url is captured by copy in each of the three directory loads, so each body keeps the
  // address after the parameter is gone.
  t.load_servers.body = [base_url](NoArgs, auto) { return service::load_servers(base_url); };
  t.load_mods.body = [base_url](NoArgs, auto) { return service::load_mods(base_url); };
  t.load_maps.body = [base_url](NoArgs, auto) { return service::load_maps(base_url); };
  t.load_subbed_mods.body = [client](NoArgs, auto) { return service::load_subbed_mods(client); };
  t.refresh.body = [](RefreshArgs a, auto) { return service::refresh(std::move(a.addr)); };
  t.multi_refresh_info.body = [](MultiRefreshArgs a, auto app) {
    return service::multi_refresh_info(std::move(app), std::move(a.addrs), a.retries);
  };
  t.multi_refresh_mods.body = [](MultiRefreshArgs a, auto app) {
    return service::multi_refresh_mods(std::move(app), std::move(a.addrs), a.retries);
  };
  t.is_running.body = [](NoArgs, auto) { return service::is_running(); };
  // The client handle is captured by copy; the address, mods and password are moved out of the
  // parsed arguments.
  t.launch.body = [client](LaunchArgs a, auto app) {
    return service::launch(std::move(app), client, std::move(a.addr), std::move(a.mods),
                           std::move(a.password));
  };
  return t;
}

}  // namespace morvane::shell
