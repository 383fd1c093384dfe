#pragma once
// The program's entry: logging, the application from the built-in
// configuration, the start-up hook, then the event loop.
#include <functional>

#include "platform/steam/steam_client.hpp"
#include "shell/commands/command_table.hpp"

namespace morvane::shell {

// Binds the task commands' bodies once Steam is initialised.
using BodiesFactory = std::function<CommandTable(steam::SteamClientHandle client)>;

// Never returns: the process ends inside the event loop (last window closed:
// code 0; the page's exit request: its code) or after a failed start-up
// (the error on standard error, code 1).
[[noreturn]] void app_main(const BodiesFactory& make_bodies);

}  // namespace morvane::shell
