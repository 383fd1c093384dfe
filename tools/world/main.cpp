// morvane-world: writes a generated DayZ world into a folder.
//   morvane-world [--servers N] [--mods N] [--seed S] [--out DIR]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/world/world.hpp"

namespace {

// Accepts the text only when strtoull reads all of it as a base-10 number, so an empty value or a
// trailing character fails; on failure `out` keeps its old value.
bool parse_count(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') return false;
  out = v;
  return true;
}

// Exit status 2 marks bad arguments, apart from 1 for a failed write.
int usage() {
  std::fprintf(stderr, "usage: morvane-world [--servers N] [--mods N] [--seed S] [--out DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  morvane::world::WorldOptions options;
  std::string out = "world";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Every option takes a value, so a flag in last place ends the run with the usage text.
    if (i + 1 >= argc) return usage();
    std::uint64_t n = 0;
    // A flag whose value does not parse falls through to the usage text rather than keeping the
    // default.
    if (arg == "--servers" && parse_count(argv[i + 1], n)) {
      options.servers = n;
    } else if (arg == "--mods" && parse_count(argv[i + 1], n)) {
      options.mods = n;
    } else if (arg == "--seed" && parse_count(argv[i + 1], n)) {
      options.seed = n;
    } else if (arg == "--out") {
      out = argv[i + 1];
    } else {
      return usage();
    }
    // Steps past the value just consumed.
    ++i;
  }
  const auto world = morvane::world::generate_world(options);
  if (const std::string error = morvane::world::write_world(world, out); !error.empty()) {
    std::fprintf(stderr, "morvane-world: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote %zu servers, %zu mods, %zu maps to %s\n", world.servers.size(),
              world.mods.size(), world.maps.size(), out.c_str());
  return 0;
}
