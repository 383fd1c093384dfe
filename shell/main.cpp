// The Morvane program.
#include <string>

#include "shell/main/app_main.hpp"
#include "shell/main/service_bodies.hpp"

#ifdef MORVANE_SHELL_DIRECTORY_URL
// The window test's build of the program, pointed at its own directory server.
static constexpr std::string_view kDirectoryUrl = MORVANE_SHELL_DIRECTORY_URL;
#else
#include "service/servers/directory_url.hpp"
static constexpr std::string_view kDirectoryUrl = morvane::service::DIRECTORY_URL;
#endif

int main() {
  morvane::shell::app_main([](morvane::steam::SteamClientHandle client) {
    return morvane::shell::service_commands(std::string(kDirectoryUrl), std::move(client));
  });
}
