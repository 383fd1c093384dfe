/*
 * Holds the fixed tables the world is drawn from, each a constexpr array with static storage
 * handed out as a read-only span that stays valid for the whole program. Maps carry sun times, a
 * weight and an optional list of required mod ids; every such id also appears in the mod table,
 * with a popularity of zero. Countries carry a region code, a weight and a Cyrillic flag. The
 * remaining tables are plain string lists.
 */
#include "tools/world/catalogues.hpp"

namespace morvane::world {
namespace {

// Required-mod lists, one array per map that needs mods. The first three maps pass {} instead,
// giving an empty span.
constexpr std::uint32_t kDeerIsle[] = {1602372402};
constexpr std::uint32_t kNamalsk[] = {2289456201, 2289461232};
constexpr std::uint32_t kBanov[] = {2415195639};
constexpr std::uint32_t kEsseker[] = {2462896799};
constexpr std::uint32_t kTakistan[] = {2563233742};
constexpr std::uint32_t kPnw[] = {2743283720};
constexpr std::uint32_t kAlteria[] = {2793008281};
constexpr std::uint32_t kRostow[] = {2656244312};
constexpr std::uint32_t kIztek[] = {2870862536};
constexpr std::uint32_t kValning[] = {2981609048};

// Columns are id, display name, info_map, the January and July sun times, weight and required
// mods. Iztek's four -1 values mark its sun times as not published. The weights sum to 97, so
// Chernarus's 52 is a little over half the total.
constexpr MapSeed kMaps[] = {
    {"chernarusplus", "Chernarus", "chernarusplus", 7.75f, 16.25f, 4.5f, 20.5f, 52, {}},
    {"enoch", "Livonia", "enoch", 7.5f, 16.0f, 4.25f, 20.75f, 10, {}},
    {"sakhal", "Sakhal", "sakhal", 9.0f, 15.5f, 3.5f, 22.0f, 6, {}},
    {"deerisle", "Deer Isle", "DeerIsle", 7.25f, 16.5f, 5.0f, 21.0f, 9, kDeerIsle},
    {"namalsk", "Namalsk", "Namalsk", 9.5f, 14.75f, 2.5f, 23.0f, 6, kNamalsk},
    {"banov", "Banov", "banov", 6.1f, 17.25f, 4.0f, 20.25f, 3, kBanov},
    {"esseker", "Esseker", "Esseker", 7.0f, 16.75f, 4.75f, 20.0f, 2, kEsseker},
    {"takistanplus", "Takistan Plus", "takistanplus", 6.5f, 17.5f, 5.25f, 19.5f, 2, kTakistan},
    {"pnw", "Pacific Northwest", "PNW", 7.8f, 16.6f, 5.2f, 21.1f, 2, kPnw},
    {"alteria", "Alteria", "alteria", 7.3f, 16.9f, 4.9f, 20.6f, 1.5, kAlteria},
    {"rostow", "Rostow", "rostow", 8.2f, 16.1f, 3.9f, 21.4f, 1.5, kRostow},
    {"iztek", "Iztek", "iztek", -1, -1, -1, -1, 1, kIztek},
    {"valning", "Valning", "valning", 8.8f, 15.2f, 3.0f, 22.5f, 1, kValning},
};

// Columns are workshop id, name and popularity. Some names hold a double quote, a backslash or
// non-ASCII text, all of which the JSON writer has to escape.
constexpr ModSeed kMods[] = {
    {1559212036, "CF", 60},
    {1564026768, "Community-Online-Tools", 45},
    {2545327648, "Dabs Framework", 40},
    {2291785308, "DayZ-Expansion-Core", 25},
    {2572331007, "DayZ-Expansion-Bundle", 20},
    {2116157322, "DayZ-Expansion-Licensed", 22},
    {2792982069, "DayZ-Expansion-Vehicles", 15},
    {2792983364, "DayZ-Expansion-Market", 14},
    {2792983824, "DayZ-Expansion-Quests", 8},
    {2792984177, "DayZ-Expansion-Groups", 9},
    {1565871491, "BuilderItems", 18},
    {1710977250, "BaseBuildingPlus", 16},
    {1646187754, "Code Lock", 24},
    {2049002856, "MuchCarKey", 12},
    {1828439124, "VPPAdminTools", 30},
    {1590841260, "Trader", 17},
    {1602372402, "DeerIsle", 0},
    {2289456201, "Namalsk Island", 0},
    {2289461232, "Namalsk Survival", 0},
    {2415195639, "Banov", 0},
    {2462896799, "Esseker", 0},
    {2563233742, "TakistanPlus", 0},
    {2743283720, "PNW", 0},
    {2793008281, "Alteria", 0},
    {2656244312, "Rostow", 0},
    {2870862536, "Iztek", 0},
    {2981609048, "Valning", 0},
    {1623711988, "MMG - Mightys Military Gear", 11},
    {2443122116, "SNAFU Weapons", 10},
    {1797720064, "WindstrideClothing", 9},
    {2906371600, "RedFalcon Flight System Heliz", 7},
    {1991570984, "Breachingcharge", 8},
    {2134501813, "GoreZ", 5},
    {1644467354, "Dogtags", 6},
    {2464526692, "KillFeed", 7},
    {2208254004, "Airdrop-Upgraded", 8},
    {1680673106, "CannabisPlus", 9},
    {2030942447, "Unlimited Stamina", 5},
    {2547677549, "PvZmoD_CustomisableZombies", 6},
    {1932611410, "SchanaModParty", 10},
    {2268715138, "Mass'sManyItemOverhaul", 7},
    {2443122144, "Survivor Animations", 4},
    {2703434327, "Advanced Weapon Scopes", 4},
    {2257520394, "Ear-Plugs", 8},
    {1566911166, "Mortys Weapons", 6},
    {2804241648, "Zen's Notes", 3},
    {2914460127, "TraderPlus", 8},
    {2637510862, "Drugs Plus \u2122", 3},
    {2561125564,
     "\u0420\u0443\u0441\u0441\u043a\u0438\u0439 \u041f\u0435\u0440\u0435\u0432\u043e\u0434", 2},
    {2854021549, "Tactical \"Flava\" Pack", 2},
    {2321543116, "Paragon Storage", 5},
    {2725313003, "BaseBuildingPlus \\ Addons", 2},
};

// Columns are code, region code, weight and Cyrillic flag. The flag is true for exactly the four
// entries in region RU. The EU entries' weights sum to 58.1 of a total of 105.7.
constexpr CountrySeed kCountries[] = {
    {"DE", "EU", 16, false},  {"FR", "EU", 6, false},   {"GB", "EU", 8, false},
    {"NL", "EU", 5, false},   {"PL", "EU", 4, false},   {"CZ", "EU", 2, false},
    {"SE", "EU", 2, false},   {"FI", "EU", 2, false},   {"IT", "EU", 2, false},
    {"ES", "EU", 2, false},   {"AT", "EU", 1, false},   {"DK", "EU", 1, false},
    {"NO", "EU", 1, false},   {"BE", "EU", 1, false},   {"CH", "EU", 1, false},
    {"RO", "EU", 1, false},   {"LT", "EU", 1, false},   {"SK", "EU", 0.5, false},
    {"HU", "EU", 0.5, false}, {"PT", "EU", 0.5, false}, {"IE", "EU", 0.5, false},
    {"US", "NA", 18, false},  {"CA", "NA", 3, false},   {"MX", "NA", 0.5, false},
    {"BR", "SA", 3, false},   {"AR", "SA", 0.7, false}, {"CL", "SA", 0.5, false},
    {"AU", "OC", 3, false},   {"NZ", "OC", 0.7, false}, {"RU", "RU", 9, true},
    {"UA", "RU", 2, true},    {"BY", "RU", 0.7, true},  {"KZ", "RU", 0.5, true},
    {"JP", "AS", 1.5, false}, {"SG", "AS", 1.5, false}, {"KR", "AS", 0.7, false},
    {"HK", "AS", 0.5, false}, {"TW", "AS", 0.3, false}, {"IN", "AS", 0.3, false},
    {"TH", "AS", 0.3, false}, {"ZA", "AF", 0.7, false}, {"EG", "AF", 0.2, false},
    {"XK", "EU", 0.1, false},
};

constexpr std::string_view kCommunities[] = {
    "Dead Zone",
    "Rearmed",
    "The Lost Souls",
    "Survival Craft",
    "Outbreak",
    "Hope Lost",
    "Frostbite",
    "Crimson Tide",
    "Wasteland",
    "Last Light",
    "Iron Wolves",
    "Nomads",
    "Black Market",
    "Red Sky",
    "Infected Nation",
    "Grim Reapers",
    "No Mercy",
    "Silent Hill",
    "Raven's Nest",
    "Bad Company",
    "Northern Lights",
    "Toxic Zone",
    "Safe Haven",
    "Rusty Nails",
    "Ghost Recon",
    "Cold Blood",
    "Stalkers",
    "Ashes",
    "Zombie Bay",
    "Kings of Chaos",
    "Wild West",
    "Timberline",
    "Blood Moon",
    "Fallout Shelter",
    "The Hive",
    "Sunrise",
    "Panic Room",
    "Heavy Metal",
    "Lone Wolves",
    "Vigilance",
    "Chaos Theory",
    "Bandit Town",
    "Zulu Company",
    "Forsaken",
    "Brotherhood",
    "Elysium",
    "Valhalla",
    "Pandemic",
    "Haze",
    "Ground Zero",
};

constexpr std::string_view kCyrillicCommunities[] = {
    "\u0412\u044b\u0436\u0438\u0432\u0430\u043d\u0438\u0435",  // Выживание
    "\u0421\u0442\u0430\u043b\u043a\u0435\u0440",              // Сталкер
    "\u0422\u0443\u043d\u0434\u0440\u0430",                    // Тундра
    "\u0411\u0435\u0437\u0443\u043c\u0438\u0435",              // Безумие
    "\u041f\u043e\u0441\u043b\u0435\u0434\u043d\u0438\u0439 "
    "\u0420\u0443\u0431\u0435\u0436",  // Последний Рубеж
};

constexpr std::string_view kStyles[] = {
    "PvP", "PvE", "PvPvE", "Vanilla", "Vanilla+", "Hardcore", "Roleplay", "Deathmatch", "Survival",
};

// One feature holds a code point above U+FFFF, which the ASCII-only JSON form has to write as a
// surrogate pair.
constexpr std::string_view kFeatures[] = {
    "Traders",        "Keycards", "BaseBuilding+", "Helis",        "Loot+",      "Fresh Wipe",
    "No KOS",         "Airdrops", "Quests",        "Cars",         "Custom Map", "x2 Loot",
    "Active Admins",  "Bounties", "Factions",      "Safezones",    "Events",     "Bunkers",
    "\U0001F525 NEW", "24/7 Day", "Solo/Duo",      "Starter Kits", "Raid Days",  "Territories",
};

// There are 16 first words and 21 second words, so pairing any first word with any second word
// gives 16 × 21 = 336 combinations.
constexpr std::string_view kModWordsA[] = {
    "Advanced", "Tactical", "Simple", "Better",  "Ultimate", "Extended", "Realistic", "Immersive",
    "Modern",   "Classic",  "Custom", "Dynamic", "Enhanced", "Survival", "Military",  "Rustic",
};

constexpr std::string_view kModWordsB[] = {
    "Weapons",   "Clothing",  "Vehicles", "Backpacks", "Zombies", "Loot",    "Animals",
    "Buildings", "Furniture", "Medical",  "Food",      "Tools",   "Storage", "Lights",
    "Traders",   "Quests",    "Radios",   "Masks",     "Helmets", "Boats",   "Fishing",
};

constexpr std::string_view kModAuthors[] = {
    "Mass", "Morty", "Zen", "Wardog", "Mdc", "Sumrak", "RedFalcon", "Dab", "Jacob", "Helkhiana",
};

}  // namespace

// Each span takes its length from the array, so adding a table entry needs no other change.
std::span<const MapSeed> map_seeds() { return kMaps; }
std::span<const ModSeed> well_known_mods() { return kMods; }
std::span<const CountrySeed> countries() { return kCountries; }
std::span<const std::string_view> communities() { return kCommunities; }
std::span<const std::string_view> cyrillic_communities() { return kCyrillicCommunities; }
std::span<const std::string_view> styles() { return kStyles; }
std::span<const std::string_view> features() { return kFeatures; }
std::span<const std::string_view> mod_words_a() { return kModWordsA; }
std::span<const std::string_view> mod_words_b() { return kModWordsB; }
std::span<const std::string_view> mod_authors() { return kModAuthors; }

}  // namespace morvane::world
