// The Morvane program (and its test builds, each with its own directory
// address in service/servers/directory_url.hpp).
#include <string>

#include "service/servers/directory_url.hpp"
#include "shell/main/app_main.hpp"
#include "shell/main/service_bodies.hpp"

int main() {
  morvane::shell::app_main([](morvane::steam::SteamClientHandle client) {
    return morvane::shell::service_commands(std::string(morvane::service::DIRECTORY_URL),
                                            std::move(client));
  });
}
