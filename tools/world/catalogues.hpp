#pragma once
// Fixed tables the world is drawn from: maps, well-known mods, names, places.
#include <cstdint>
#include <span>
#include <string_view>

namespace morvane::world {

struct MapSeed {
  std::string_view id, name, info_map;
  // Sun times in decimal hours; a negative value stands for "not published".
  float sunrise_jan, sunset_jan, sunrise_jul, sunset_jul;
  double weight;
  std::span<const std::uint32_t> required_mods;
};

struct ModSeed {
  std::uint32_t id;
  std::string_view name;
  double popularity;  // relative chance that a modded server runs it
};

struct CountrySeed {
  std::string_view code;
  std::string_view region;  // the region code of the filter bar
  double weight;
  bool cyrillic;  // names there are often written in Cyrillic
};

std::span<const MapSeed> map_seeds();
std::span<const ModSeed> well_known_mods();
std::span<const CountrySeed> countries();
std::span<const std::string_view> communities();
std::span<const std::string_view> cyrillic_communities();
std::span<const std::string_view> styles();
std::span<const std::string_view> features();
std::span<const std::string_view> mod_words_a();
std::span<const std::string_view> mod_words_b();
std::span<const std::string_view> mod_authors();

}  // namespace morvane::world
