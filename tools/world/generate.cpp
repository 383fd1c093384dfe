// Draws a world from the fixed tables with a seeded generator, so that the
// same options always give the same world.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "tools/world/catalogues.hpp"
#include "tools/world/odd_shapes.hpp"
#include "tools/world/random.hpp"
#include "tools/world/world.hpp"

namespace morvane::world {
namespace {

// The generated ids of the catalogue's lesser-known mods start here and stay
// clear of the well-known ids.
constexpr std::uint32_t kGeneratedModBase = 3000000000u;

std::vector<WorldMod> make_mods(Random& rng, std::size_t count, std::vector<double>& popularity) {
  std::vector<WorldMod> mods;
  for (const ModSeed& seed : well_known_mods()) {
    if (mods.size() == count) break;
    mods.push_back({seed.id, std::string(seed.name), 0});
    popularity.push_back(seed.popularity);
  }
  std::set<std::string> names;
  for (const auto& m : mods) names.insert(m.name);
  std::uint32_t next_id = kGeneratedModBase;
  while (mods.size() < count) {
    std::string name;
    switch (rng.range(0, 3)) {
      case 0:
        name = std::string(rng.pick(mod_words_a())) + " " + std::string(rng.pick(mod_words_b()));
        break;
      case 1:
        name = std::string(rng.pick(mod_authors())) + "'s " + std::string(rng.pick(mod_words_b()));
        break;
      case 2:
        name = std::string(rng.pick(mod_words_b())) + "Pack_" + std::to_string(rng.range(1, 9));
        break;
      default:
        name = std::string(rng.pick(mod_words_a())) + std::string(rng.pick(mod_words_b())) + " v" +
               std::to_string(rng.range(1, 4)) + "." + std::to_string(rng.range(0, 9));
        break;
    }
    if (!names.insert(name).second) name += " " + std::to_string(mods.size());
    names.insert(name);
    next_id += static_cast<std::uint32_t>(rng.range(1, 4000000));
    mods.push_back({next_id, std::move(name), 0});
    // Most lesser-known mods are rare; a few are fairly common.
    popularity.push_back(rng.chance(0.1) ? 3.0 : 0.3);
  }
  return mods;
}

std::vector<WorldMap> make_maps() {
  std::vector<WorldMap> maps;
  for (const MapSeed& seed : map_seeds()) {
    WorldMap m;
    m.id = seed.id;
    m.name = seed.name;
    m.info_map = seed.info_map;
    if (seed.sunrise_jan >= 0) {
      m.sunrise_jan = seed.sunrise_jan;
      m.sunset_jan = seed.sunset_jan;
      m.sunrise_jul = seed.sunrise_jul;
      m.sunset_jul = seed.sunset_jul;
    }
    m.required_mods.assign(seed.required_mods.begin(), seed.required_mods.end());
    m.weight = seed.weight;
    maps.push_back(std::move(m));
  }
  return maps;
}

std::string two_digits(unsigned v) {
  char buf[3] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), 0};
  return buf;
}

// DayZ writes its factors with six decimals ("4.000000").
std::string six_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// Reads a factor the way the tag rules do: "inf" becomes -1, the words inf,
// infinity and nan in other cases read as such, anything else as a float.
float read_factor(const std::string& text) {
  if (text == "inf") return -1.0f;
  if (text == "INF") return INFINITY;
  if (text == "nan") return NAN;
  float v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) return INFINITY;
  return ec == std::errc() && ptr == text.data() + text.size() ? v : 0.0f;
}

struct Acceleration {
  std::string etm, entm;
};

Acceleration draw_acceleration(Random& rng) {
  // Mostly ordinary factors; now and then the values the tag rules treat
  // specially (inf stands for unlimited, INF and 1e40 overflow, nan).
  static constexpr double kDay[] = {1, 2, 4, 6, 8, 10, 12, 24};
  static constexpr double kNight[] = {1, 2, 4, 6, 8, 12, 16, 24, 64};
  Acceleration a;
  const double r = rng.unit();
  if (r < 0.004) {
    a.etm = "inf";
  } else if (r < 0.006) {
    a.etm = "INF";
  } else if (r < 0.007) {
    a.etm = "nan";
  } else if (r < 0.008) {
    a.etm = "1e40";
  } else if (r < 0.02) {
    a.etm = six_decimals(100);
  } else if (r < 0.03) {
    a.etm = six_decimals(0.5 + static_cast<double>(rng.range(0, 30)) / 10);
  } else {
    static constexpr double kDayWeights[] = {14, 8, 30, 8, 12, 6, 6, 3};
    a.etm = six_decimals(kDay[rng.weighted(kDayWeights)]);
  }
  a.entm = rng.chance(0.003) ? std::string("inf")
                             : six_decimals(kNight[rng.range(0, std::size(kNight) - 1)]);
  return a;
}

std::string official_name(Random& rng, const WorldMap& map, std::string_view country) {
  std::string name = "DayZ ";
  if (map.id == "enoch") name += "Livonia ";
  if (map.id == "sakhal") name += "Sakhal ";
  name += std::string(country) + " " + std::to_string(rng.range(1, 9)) + "-" +
          std::to_string(rng.range(1, 60));
  static constexpr std::string_view kKinds[] = {"(Public/Veteran)", "(Public)", "(Hardcore)"};
  name += " " + std::string(kKinds[rng.range(0, 2)]);
  return name;
}

std::string community_name(Random& rng, const CountrySeed& country, const WorldMap& map,
                           std::string_view style, bool first_person) {
  std::string community = country.cyrillic && rng.chance(0.5)
                              ? std::string(rng.pick(cyrillic_communities()))
                              : std::string(rng.pick(communities()));
  std::string name;
  switch (rng.range(0, 3)) {
    case 0:
      name = "[" + std::string(country.region) + "] " + community + " | " + std::string(style) +
             " | " + std::string(rng.pick(features())) + " | " + std::string(rng.pick(features()));
      break;
    case 1:
      name = community + " " + map.name + " " + std::string(style) + " #" +
             std::to_string(rng.range(1, 6)) + " - " + std::string(rng.pick(features())) +
             " - discord.gg/" + std::string(rng.pick(communities())).substr(0, 4) +
             std::to_string(rng.range(10, 99));
      break;
    case 2:
      name = std::string(country.code) + " " + community + " " + std::string(style) + " " +
             (first_person ? "1PP" : "3PP") + " | " + std::string(rng.pick(features()));
      break;
    default:
      name = community + " | " + map.name + " | " + std::string(style) + " | " +
             std::string(rng.pick(features())) + " | " + std::string(rng.pick(features())) +
             " | discord.gg/" + std::to_string(rng.range(100000, 999999));
      break;
  }
  return name;
}

}  // namespace

const WorldMod* World::find_mod(std::uint32_t id) const {
  for (const auto& m : mods) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

World generate_world(const WorldOptions& options) {
  Random rng(options.seed);
  World world;
  world.seed = options.seed;
  std::vector<double> popularity;
  world.mods =
      make_mods(rng, std::max<std::size_t>(options.mods, well_known_mods().size()), popularity);
  world.maps = make_maps();

  std::vector<double> map_weights;
  for (const auto& m : world.maps) map_weights.push_back(m.weight);
  std::vector<double> country_weights;
  for (const auto& c : countries()) country_weights.push_back(c.weight);

  // Several servers share a host, as at a hosting provider: the k-th server on
  // a host has game port 2302 + 100k and query port 27016 + k.
  std::size_t host_index = 0;
  std::size_t on_host = 0;
  std::size_t per_host = rng.range(1, 3);

  for (std::size_t i = 0; i < options.servers; ++i) {
    if (on_host == per_host) {
      ++host_index;
      on_host = 0;
      per_host = rng.range(1, 3);
    }
    WorldServer s;
    const std::size_t a = host_index / 250;
    const std::size_t b = host_index % 250 + 1;
    s.host = "127." + std::to_string(10 + a / 250) + "." + std::to_string(a % 250) + "." +
             std::to_string(b);
    s.game_port = static_cast<std::uint16_t>(2302 + 100 * on_host);
    s.query_port = static_cast<std::uint16_t>(27016 + on_host);
    ++on_host;

    const WorldMap& map = world.maps[rng.weighted(map_weights)];
    const CountrySeed& country = countries()[rng.weighted(country_weights)];
    const bool official =
        (map.id == "chernarusplus" || map.id == "enoch" || map.id == "sakhal") && rng.chance(0.35);
    const Acceleration acc =
        official ? Acceleration{"4.000000", "6.000000"} : draw_acceleration(rng);
    const std::string_view style = rng.pick(styles());

    s.is_1pp = official ? rng.chance(0.2) : rng.chance(0.22);
    s.name = official ? official_name(rng, map, country.code)
                      : community_name(rng, country, map, style, s.is_1pp);
    if (!rng.chance(0.01)) {
      s.country = std::string(country.code);
      s.region = std::string(country.region);
    } else if (rng.chance(0.5)) {
      s.country = std::string(country.code);  // a country without a region
    }
    static constexpr std::uint8_t kSlots[] = {40, 50, 60, 60, 60, 64, 70, 80, 100, 127};
    s.slots = kSlots[rng.range(0, std::size(kSlots) - 1)];
    // Most servers are nearly empty, a few are full and queue.
    const double fill = std::pow(rng.unit(), official ? 1.3 : 2.6);
    s.players = static_cast<std::uint8_t>(std::lround(fill * s.slots));
    if (s.players == s.slots && rng.chance(0.7))
      s.queue = static_cast<std::uint8_t>(rng.range(1, 40));
    s.flags = static_cast<std::uint8_t>(rng.chance(0.6) ? 1 : 0);
    if (!official && rng.chance(0.03)) {
      s.flags |= 2;  // marked as showing a fake population
      s.players = s.slots;
    }
    s.map = map.id;
    // Servers spell the map as they like; the program lower-cases it.
    s.info_map = map.id == "chernarusplus" && rng.chance(0.15) ? "ChernarusPlus" : map.info_map;
    const unsigned hour = static_cast<unsigned>(rng.range(0, 23));
    const unsigned minute = static_cast<unsigned>(rng.range(0, 59));
    s.time = two_digits(hour) + ":" + two_digits(minute);

    s.day_factor = read_factor(acc.etm);
    s.night_factor = read_factor(acc.entm);
    // The directory cannot send NaN or infinity as numbers: it sends 0 for
    // NaN and an out-of-range 1e39 for an overflowing factor.
    if (std::isnan(s.day_factor)) s.day_factor = 0;
    if (!rng.chance(0.1) && s.day_factor > 0 && std::isfinite(s.day_factor)) {
      s.day_length = 24.0f / s.day_factor;
      s.night_length = s.night_factor > 0 ? 24.0f / (s.day_factor * s.night_factor) : 0.0f;
    }

    // Mods: the map's own first, then a draw from the catalogue.
    std::vector<std::uint32_t> mods = map.required_mods;
    const bool modded = !official && (!mods.empty() || rng.chance(0.55));
    if (modded) {
      const std::size_t extra = static_cast<std::size_t>(std::pow(rng.unit(), 1.8) * 45);
      for (std::size_t k = 0; k < extra * 4 && mods.size() < map.required_mods.size() + extra;
           ++k) {
        const std::size_t idx = rng.weighted(popularity);
        const std::uint32_t id = world.mods[idx].id;
        if (popularity[idx] > 0 && std::find(mods.begin(), mods.end(), id) == mods.end()) {
          mods.push_back(id);
        }
      }
    }
    s.modded = s.is_modded = !mods.empty();
    if (rng.chance(0.004)) s.is_modded = !s.is_modded;  // the directory does disagree sometimes
    if (!official && rng.chance(0.06)) {
      s.is_passworded = true;
    } else if (!rng.chance(0.05)) {
      s.is_passworded = false;
    }
    s.rules_mods = mods;
    if (!rng.chance(0.03)) s.mods = mods;  // a few records carry no mod list
    if (rng.chance(0.2)) s.ping = static_cast<std::uint16_t>(rng.range(8, 320));
    s.offline = rng.chance(0.02);
    if (s.offline) {
      s.players = 0;
      s.queue = 0;
    }

    // The directory's odd forms.
    const double form = rng.unit();
    s.form = form < 0.015   ? RecordForm::Array
             : form < 0.04  ? RecordForm::ObjectSparse
             : form < 0.055 ? RecordForm::ObjectExtra
             : form < 0.065 ? RecordForm::ObjectEscaped
                            : RecordForm::Object;

    // What the server answers itself: the live state drifts a little from the
    // directory's snapshot.
    std::string keywords = "battleye,";
    if (s.is_1pp) keywords += "no3rd,";
    keywords += "external,privHive,shard" + std::string(3 - std::to_string(i % 1000).size(), '0') +
                std::to_string(i % 1000) + ",";
    const unsigned live_queue = s.queue > 0 ? static_cast<unsigned>(rng.range(0, s.queue + 5)) : 0;
    keywords += "lqs" + std::to_string(live_queue) + ",etm" + acc.etm + ",entm" + acc.entm + ",";
    if (s.modded) keywords += "mod,";
    keywords += two_digits((hour + static_cast<unsigned>(rng.range(0, 2))) % 24) + ":" +
                two_digits(static_cast<unsigned>(rng.range(0, 59)));
    if (rng.chance(0.005)) keywords += ",";  // a trailing comma leaves the time empty
    s.keywords = std::move(keywords);
    s.version = "1.26." + std::to_string(159040 + rng.range(0, 3) * 17);
    const int drift = static_cast<int>(rng.range(0, 6)) - 3;
    s.info_players = static_cast<std::uint8_t>(std::clamp<int>(s.players + drift, 0, s.slots));
    if (!s.rules_mods.empty() && rng.chance(0.03)) s.rules_mods.pop_back();  // changed since listed

    const double behaviour = rng.unit();
    if (s.offline || behaviour < 0.07) {
      s.behaviour = Behaviour::Silent;
    } else if (behaviour < 0.11) {
      s.behaviour = Behaviour::Slow;
      s.delay_ms = static_cast<std::uint32_t>(rng.chance(0.2) ? rng.range(5500, 8000)
                                                              : rng.range(600, 4000));
    } else if (behaviour < 0.14) {
      s.behaviour = Behaviour::AnswersAfter;
      s.answer_after = static_cast<std::uint32_t>(rng.range(1, 3));
    }
    s.challenge = rng.chance(0.85);

    world.servers.push_back(std::move(s));
  }
  add_odd_shapes(world);

  // The catalogues count the servers that list each mod and run each map.
  std::map<std::uint32_t, std::uint32_t> mod_use;
  std::map<std::string, std::uint32_t> map_use;
  for (const WorldServer& s : world.servers) {
    for (std::uint32_t id : s.mods.value_or(s.rules_mods)) ++mod_use[id];
    ++map_use[s.map];
  }

  for (auto& m : world.mods) m.num_servers = mod_use[m.id];
  for (auto& m : world.maps) {
    if (m.id != "valning") m.num_servers = map_use[m.id];  // one map without a count
  }
  return world;
}

}  // namespace morvane::world
