#pragma once
// Reads the servers to simulate from the world file that tools/world writes
// (world.json: the servers with what each says over A2S, and the mod
// catalogue that names their mods).
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tools/a2s-sim/sim_server.hpp"

namespace morvane::sim {

std::expected<std::vector<SimServer>, std::string> parse_world(std::string_view json);
std::expected<std::vector<SimServer>, std::string> load_world(const std::string& path);

}  // namespace morvane::sim
