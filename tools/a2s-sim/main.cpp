// a2s-sim: answers A2S_INFO and A2S_RULES for every server of a world file,
// each at its own host and query port on loopback, until SIGINT or SIGTERM.
//
//   a2s-sim --world world.json [--threads N]
//
// Prints "ready <count>" on standard output once every socket is bound.
#include <fmt/format.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/a2s-sim/simulator.hpp"
#include "tools/a2s-sim/world_file.hpp"

int main(int argc, char** argv) {
  std::string world;
  morvane::sim::Simulator::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--world" && i + 1 < argc) {
      world = argv[++i];
    } else if (arg == "--threads" && i + 1 < argc) {
      options.threads = std::strtoul(argv[++i], nullptr, 10);
    } else {
      fmt::print(stderr, "usage: a2s-sim --world FILE [--threads N]\n");
      return 2;
    }
  }
  if (world.empty()) {
    fmt::print(stderr, "usage: a2s-sim --world FILE [--threads N]\n");
    return 2;
  }

  // Block the stop signals before any thread starts, then wait for one.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  auto servers = morvane::sim::load_world(world);
  if (!servers) {
    fmt::print(stderr, "a2s-sim: {}: {}\n", world, servers.error());
    return 1;
  }
  auto sim = morvane::sim::Simulator::start(std::move(*servers), options);
  if (!sim) {
    fmt::print(stderr, "a2s-sim: {}\n", sim.error());
    return 1;
  }
  fmt::print("ready {}\n", (*sim)->size());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
