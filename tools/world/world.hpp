#pragma once
// The model of a generated DayZ world: the directory's records, the two
// catalogues, and what each server answers over A2S.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "query/server.hpp"

namespace morvane::world {

struct WorldMod {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t num_servers = 0;
};

struct WorldMap {
  std::string id;        // the value of a server's `map` field
  std::string name;      // display name
  std::string info_map;  // how the servers spell it in their A2S_INFO reply
  std::optional<float> sunrise_jan, sunset_jan, sunrise_jul, sunset_jul;
  std::optional<std::uint32_t> num_servers;
  std::vector<std::uint32_t> required_mods;  // a community map ships as Workshop mods
  double weight = 1;                         // share of the servers on this map
};

// How the record is written into servers.json.
enum class RecordForm {
  Object,         // every key, optionals null when absent
  ObjectSparse,   // absent optionals left out
  ObjectExtra,    // every key plus keys that name no field
  ObjectEscaped,  // every key, non-ASCII text written as \u escapes
  Array,          // the 23 values in field order
};

// How the server behaves towards A2S queries (read by the A2S simulator).
enum class Behaviour {
  Answers,       // answers every request at once
  Silent,        // never answers
  Slow,          // answers after `delay_ms`
  AnswersAfter,  // drops the first `answer_after` requests of each kind, then answers
};

// The directory's record (the Server fields in order), and what the world
// adds about the server.
struct WorldServer : query::Server {
  RecordForm form = RecordForm::Object;

  // What the server itself says over A2S.
  std::string info_map;
  std::string keywords;
  std::string version;
  std::uint8_t info_players = 0;
  std::vector<std::uint32_t> rules_mods;  // ids; names come from the mod catalogue
  Behaviour behaviour = Behaviour::Answers;
  std::uint32_t delay_ms = 0;
  std::uint32_t answer_after = 0;
  bool challenge = true;  // the info request is answered with a challenge first

  std::string key() const { return host + ":" + std::to_string(query_port); }
};

struct World {
  std::uint64_t seed = 0;
  std::vector<WorldMod> mods;
  std::vector<WorldMap> maps;
  std::vector<WorldServer> servers;

  const WorldMod* find_mod(std::uint32_t id) const;
};

struct WorldOptions {
  std::size_t servers = 2000;
  std::size_t mods = 300;
  std::uint64_t seed = 1;
};

World generate_world(const WorldOptions& options);

// The files of a world, as text.
std::string servers_json(const World& world);  // the directory object
std::string mods_json(const World& world);     // the mod catalogue
std::string maps_json(const World& world);     // the map catalogue
std::string world_json(const World& world);    // what the A2S simulator reads

// Writes servers.json, mods.json, maps.json and world.json into `folder`
// (created when missing). Returns an error text, empty on success.
std::string write_world(const World& world, const std::string& folder);

}  // namespace morvane::world
