#include "tools/world/odd_shapes.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace morvane::world {
namespace {

// Ids of the mods added to a catalogue too small for the largest server: clear
// of the well-known ids below and of the generated ones from 3,000,000,000.
constexpr std::uint32_t kAddedModBase = 2990000000u;
constexpr std::size_t kMostRulesMods = 255;

std::vector<std::string> odd_names() {
  std::vector<std::string> names = {
      "LONGTAG " + std::string(292, 'W'),
      "discord.gg/" + std::string(120, 'x') + "_" + std::string(120, 'Z'),
      [] {
        std::string s;
        for (int i = 0; i < 60; ++i) s += "Выживание";  // one word of 540 letters
        return s;
      }(),
      "سيرفر العرب | بقاء | PvE",
      "שרת הישרדות ישראלי 1PP",
      "[EU] سيرفر Chernarus שרת #3 | PvP",
      "[CN] 中国生存服务器 | PvE | 新手友好",
      "【JP】日本サバイバル鯖 | 初心者歓迎 1PP",
      "[KR] 한국 생존 서버 | PvP | 모드",
      "<b>Bold Survivors</b> | PvE | Loot+",
      "<script>alert(1)</script> Hardcore 1PP",
      "&lt;i&gt; &amp; <img src=x onerror=alert(1)> Trader",
      "🔥 Zombie Hunters 🧟 | PvE 🌲",
      "👨‍👩‍👧 Family ❤️ 🇩🇪 Server | Vanilla+",
  };
  return names;
}

// The catalogue's mods in order, then added ones, up to `kMostMods`; the map's
// own mods come first.
std::vector<std::uint32_t> most_mods(World& world, const std::vector<std::uint32_t>& map_mods) {
  for (std::uint32_t k = 0; world.mods.size() < kMostMods; ++k) {
    const std::string number = std::to_string(k + 1);
    world.mods.push_back({kAddedModBase + k,
                          "Server Pack Part " +
                              std::string(3 - std::min<std::size_t>(3, number.size()), '0') +
                              number,
                          0});
  }
  std::vector<std::uint32_t> mods = map_mods;
  for (const WorldMod& mod : world.mods) {
    if (mods.size() == kMostMods) break;
    if (std::find(mods.begin(), mods.end(), mod.id) == mods.end()) mods.push_back(mod.id);
  }
  return mods;
}

}  // namespace

void add_odd_shapes(World& world) {
  const std::vector<std::string> names = odd_names();
  const std::size_t shapes = names.size() + 1;  // the names, then the server with the most mods
  const std::size_t count = world.servers.size();
  if (count == 0) return;
  // The k-th shape goes to the middle of the k-th of `shapes` equal stretches.
  const auto slot = [&](std::size_t k) {
    return std::min(count - 1, (2 * k + 1) * count / (2 * shapes));
  };
  for (std::size_t k = 0; k < names.size() && k < count; ++k)
    world.servers[slot(k)].name = names[k];
  if (count < shapes) return;

  WorldServer& s = world.servers[slot(names.size())];
  s.name = "Everything Modded | " + std::to_string(kMostMods) + " mods";
  std::vector<std::uint32_t> map_mods;
  for (const WorldMap& map : world.maps) {
    if (map.id == s.map) map_mods = map.required_mods;
  }
  s.mods = most_mods(world, map_mods);
  // The rules reply counts its mods in one byte: over A2S the server names
  // its first 255.
  s.rules_mods.assign(s.mods->begin(), s.mods->begin() + kMostRulesMods);
  s.modded = s.is_modded = true;
  s.behaviour = Behaviour::Answers;
  s.delay_ms = 0;
  s.answer_after = 0;
  s.offline = false;
  s.players = std::min<std::uint8_t>(s.players, 3);  // a quiet server, far from the top rows
  s.info_players = s.players;
  s.queue = 0;
  s.flags &= static_cast<std::uint8_t>(~2u);
  // The "mod" tag follows the night factor's tag.
  if (!s.keywords.contains(",mod,")) {
    const auto night = s.keywords.find(",entm");
    const auto after = night == std::string::npos ? night : s.keywords.find(',', night + 1);
    if (after != std::string::npos) s.keywords.insert(after + 1, "mod,");
  }
}

}  // namespace morvane::world
