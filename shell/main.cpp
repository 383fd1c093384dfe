// The Morvane program.
#include "shell/main/app_main.hpp"
#include "shell/main/service_bodies.hpp"

#ifndef MORVANE_SHELL_DIRECTORY_URL
#error "MORVANE_SHELL_DIRECTORY_URL must name the directory service's base address"
#endif

int main() {
  morvane::shell::app_main([](morvane::steam::SteamClientHandle client) {
    return morvane::shell::service_bodies(MORVANE_SHELL_DIRECTORY_URL, std::move(client));
  });
}
