// Writes "start" for each start of the program in this process, runs the
// start-up step that sets the Steam variables, then writes them as it sees
// them and starts printenv, which writes them as a started program sees them,
// and MORVANE_PROBE_KEPT, which the test sets and a restart must keep. Before
// printenv it writes the process's name as the kernel keeps it (its comm,
// which ps and pgrep show).
//
// With the argument "restart-without", the first start restarts the program
// itself without the variables, as a restart that lost them would.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/os/process.hpp"
#include "platform/os/self_restart.hpp"
#include "shell/main/setup_hook.hpp"

extern char** environ;

namespace {

void say(const std::string& line) { (void)::write(1, line.data(), line.size()); }

bool is_steam_variable(std::string_view entry) {
  return entry.starts_with("SteamAppId=") || entry.starts_with("SteamGameId=");
}

}  // namespace

int main(int argc, char** argv) {
  say("start\n");
  if (argc > 1 && std::string_view(argv[1]) == "restart-without" &&
      !morvane::os::restarted_self()) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!is_steam_variable(*e)) env.emplace_back(*e);
    }
    say("failed: " + morvane::os::restart_self(env).message() + "\n");
    return 1;
  }
  morvane::shell::set_steam_environment();
  for (const char* name : {"SteamAppId", "SteamGameId"}) {
    const char* value = std::getenv(name);
    say(std::string(name) + "=" + (value ? value : "(unset)") + "\n");
  }
  std::ifstream comm("/proc/self/comm");
  say("name " + std::string(std::istreambuf_iterator<char>(comm), {}));
  auto child = morvane::os::spawn_detached("/usr/bin/printenv",
                                           {"SteamAppId", "SteamGameId", "MORVANE_PROBE_KEPT"});
  if (!child) say("printenv: " + child.error().message() + "\n");
  return 0;
}
