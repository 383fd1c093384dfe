#pragma once
// Builds A2S_RULES reply payloads byte by byte the way a DayZ server lays
// them out: the mod list blob, escaped per rule value, cut into chunk rules
// keyed (index, total), with ordinary rules around it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "query/rules.hpp"

namespace morvane::query::fixture {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The server's value escaping: 01 -> 01 01, 00 -> 01 02, FF -> 01 03.
inline Bytes escape(const Bytes& raw) {
  Bytes out;
  for (std::uint8_t b : raw) {
    if (b == 0x01) {
      out.insert(out.end(), {0x01, 0x01});
    } else if (b == 0x00) {
      out.insert(out.end(), {0x01, 0x02});
    } else if (b == 0xFF) {
      out.insert(out.end(), {0x01, 0x03});
    } else {
      out.push_back(b);
    }
  }
  return out;
}

// The mod list blob: header, mod count, then per mod 5 bytes the client does
// not read (hash and flags), the 32-bit little-endian id, name length, name.
inline Bytes mod_blob(const Bytes& header, const std::vector<Mod>& mods) {
  Bytes out = header;
  out.push_back(static_cast<std::uint8_t>(mods.size()));
  std::uint8_t filler = 0xA0;
  for (const Mod& m : mods) {
    out.insert(out.end(), {filler, 0x00, 0xFF, 0x01, 0x02});
    ++filler;
    for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(m.id >> shift));
    out.push_back(static_cast<std::uint8_t>(m.name.size()));
    out.insert(out.end(), m.name.begin(), m.name.end());
  }
  return out;
}

struct RawRule {
  Bytes key;
  Bytes value;  // as sent, i.e. already escaped
};

// Cuts `blob` into pieces of at most `piece` bytes, escapes each piece on
// its own and keys it (index, total) with indices from 1.
inline std::vector<RawRule> chunk_rules(const Bytes& blob, std::size_t piece) {
  const std::size_t total = (blob.size() + piece - 1) / piece;
  std::vector<RawRule> out;
  for (std::size_t i = 0; i < total; ++i) {
    const auto begin = blob.begin() + static_cast<std::ptrdiff_t>(i * piece);
    const auto end =
        blob.begin() + static_cast<std::ptrdiff_t>(std::min(blob.size(), (i + 1) * piece));
    out.push_back({Bytes{std::uint8_t(i + 1), std::uint8_t(total)}, escape(Bytes(begin, end))});
  }
  return out;
}

// A second reply payload: type "E", rule count, then key 00 value 00 per rule.
inline Bytes rules_reply(const std::vector<RawRule>& rules, std::uint8_t type = 'E') {
  Bytes out{type, std::uint8_t(rules.size() & 0xFF), std::uint8_t(rules.size() >> 8)};
  for (const RawRule& r : rules) {
    out.insert(out.end(), r.key.begin(), r.key.end());
    out.push_back(0);
    out.insert(out.end(), r.value.begin(), r.value.end());
    out.push_back(0);
  }
  return out;
}

// A server with 44 mods. Ids and name lengths are picked so that the escaped
// bytes 00, 01 and FF show up inside ids, inside names and as length bytes.
inline std::vector<Mod> dayz_mods() {
  std::vector<Mod> mods = {
      {1559212036, "CF"},
      {1564026768, "Community-Online-Tools"},
      {2116157322, "DabsFramework"},
      {2291785308, "DayZ-Expansion-Core"},
      {2572331007, "DayZ-Expansion-Bundle"},
      {2792982069, "DayZ-Expansion-Licensed"},
      {1828439124, "VPPAdminTools"},
      {2545327648, "Dabs Framework"},
      {0x01000000, "a"},                      // id 00 00 00 01, name length 01
      {0xFF0001FF, "Mod with FF and 01 id"},  // FF 01 00 FF
      {0x00000000, ""},                       // id all 00, empty name (length 00)
      {0xFFFFFFFF, "\xC3\xBF\x01\x01\x02"},   // y-diaeresis then raw 01 01 02
      {1646187754, "Code Lock"},
      {1710977250, "BaseBuildingPlus"},
      {1590841260, "Trader"},
      {1565871491, "BuilderItems"},
      {2049002856, "MuchCarKey"},
      {1623711988, "Unlimited Stamina"},
      {2443122116, "SNAFU Weapons"},
      {1797720064, "WindstridesClothingPack"},
      {2663169692, "MMG - Mightys Military Gear"},
      {2281161940, "RaG_BaseItems"},
      {1932611410, "ZomBerry Admin Tools"},
      {2906371600, "DayZ-Expansion-Animations"},
      {2116151222, "Dab's Stuff \xE2\x80\x94 Parts"},  // em dash
      {1991570984, "Mass'sManyItemOverhaul"},
      {2804241648, "Tactical Flava"},
      {1830275963,
       "\xD0\xA1\xD0\xBD\xD0\xB0\xD1\x80\xD1\x8F\xD0\xB6\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5"},
      {2398320290, "M\xC3\xBCnchener Kindl"},
      {1602372179, "BetterFlashlights"},
      {2878980498, "Forward Operator Gear"},
      {2142479338, "Party Time \xF0\x9F\x8E\x89"},
      {1980052541, "Inventory Move Sounds"},
      {1580589252, "Airdrop-Upgraded"},
      {2535337006, "Immersive Loot"},
      {1644467354, "SQUAD MSF-C"},
      {2458896948, "RedFalcon Flight System Heliz"},
      {1578593068, "Banov"},
      {2722565458, "Deer Isle"},
      {2917007007, "PvZmoD_CustomisableZombies"},
      {2100010000, "(set below: a name with a 00 byte)"},
      {0x02010003, "xyz"},  // id 03 00 01 02, name length 03
  };
  for (Mod& m : mods) {
    if (m.id == 2100010000) m.name = std::string("Name with a 00 byte\0inside", 26);
  }
  // A 255-byte name: its length byte is FF.
  mods.push_back({3000000001u, std::string(255, 'L')});
  mods.push_back({2200000002u, "Last mod"});
  return mods;
}

// The ordinary rules of the same server, some with bytes that need escaping.
inline std::vector<std::pair<std::string, std::string>> dayz_rules() {
  return {
      {"allowedFilePatching", "1"},
      {"dedicated", "1"},
      {"island", "chernarusplus"},
      {"language", "65545"},
      {"platform", "win"},
      {"requiredBuildNo", "0"},
      {"requiredVersion", "125"},
      {"timeLeft", "15"},
      {"motd", std::string("Welcome\x01\xFF\x00!", 10)},
  };
}

// The full reply: the first chunk, one ordinary rule, the other chunks, the
// remaining ordinary rules. The blob header's byte 2 is 2 (8-byte header).
inline Bytes dayz_reply() {
  const Bytes header{0x03, 0x01, 0x02, 0x00, 0x7A, 0x00, 0xFF, 0x01};
  const auto chunks = chunk_rules(mod_blob(header, dayz_mods()), 120);
  const auto plain = dayz_rules();
  auto rule = [](const std::pair<std::string, std::string>& r) {
    return RawRule{bytes(r.first), escape(bytes(r.second))};
  };
  std::vector<RawRule> all;
  all.push_back(chunks.front());
  all.push_back(rule(plain.front()));
  all.insert(all.end(), chunks.begin() + 1, chunks.end());
  for (std::size_t i = 1; i < plain.size(); ++i) all.push_back(rule(plain[i]));
  return rules_reply(all);
}

}  // namespace morvane::query::fixture
