#pragma once
// The command table with the task commands bound to the launcher service.
#include <string>

#include "platform/steam/steam_client.hpp"
#include "shell/commands/command_table.hpp"

namespace morvane::shell {

// `base_url` is the directory service's base address; `client` the Steam
// client handle that `load_subbed_mods` and `launch` use.
CommandTable service_commands(std::string base_url, steam::SteamClientHandle client);

}  // namespace morvane::shell
