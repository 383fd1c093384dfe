/*
 * Turns world JSON into the SimServer list the simulator serves. parse_world first reads the
 * top-level mods catalogue into an id-to-name map. It then passes each servers entry, with its
 * index, to read_server. read_server fills fields through typed getters that leave a field
 * untouched when its key is absent or of another type. The first failing server ends the parse
 * with its index in the message, and load_world reads a whole file into parse_world.
 */
#include "tools/a2s-sim/world_file.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>

namespace morvane::sim {
namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// ASCII-only lowercasing, so behaviour and reply names match in any letter case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Clamps to T's maximum, so for a 16-bit T the value 70000 becomes 65535. Returns false and leaves
// out unchanged when the key is missing, negative, fractional or not a number. Callers use that to
// fall back to another key or to fail.
template <class T>
bool get_uint(const object& o, std::string_view key, T& out) {
  std::uint64_t v;
  if (o[key].get_uint64().get(v) != simdjson::SUCCESS) return false;
  out = static_cast<T>(std::min<std::uint64_t>(v, std::numeric_limits<T>::max()));
  return true;
}

void get_float(const object& o, std::string_view key, float& out) {
  double v;
  if (o[key].get_double().get(v) == simdjson::SUCCESS) out = static_cast<float>(v);
}

void get_bool(const object& o, std::string_view key, bool& out) {
  bool v;
  if (o[key].get_bool().get(v) == simdjson::SUCCESS) out = v;
}

bool get_text(const object& o, std::string_view key, std::string& out) {
  std::string_view v;
  if (o[key].get_string().get(v) != simdjson::SUCCESS) return false;
  out = std::string(v);
  return true;
}

// "HH:MM" as minutes after midnight; -1 when it is not such a text.
int clock_minutes(std::string_view t) {
  if (t.size() != 5 || t[2] != ':') return -1;
  // A non-digit counts as -100, which makes h or m negative whatever the other digit is: "1x:30"
  // gives h = 10 - 100 = -90 and so -1, while "07:45" gives 465.
  auto d = [&](int i) { return t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : -100; };
  const int h = d(0) * 10 + d(1), m = d(3) * 10 + d(4);
  return (h < 0 || h > 23 || m < 0 || m > 59) ? -1 : h * 60 + m;
}

// The day acceleration of an "etm" tag, when it is a plain positive number.
std::optional<float> etm_rate(std::string_view keywords) {
  // The <= bound visits a final empty tag after a trailing comma, and at = end + 1 then passes the
  // size. Only the first tag starting with etm decides: "etm2.5" gives 2.5, but "etm", "etm0",
  // "etmx" or more than 1000 give nothing.
  for (std::size_t at = 0; at <= keywords.size();) {
    const auto end = std::min(keywords.find(',', at), keywords.size());
    const auto tag = keywords.substr(at, end - at);
    if (tag.starts_with("etm")) {
      const std::string rest(tag.substr(3));
      char* stop = nullptr;
      const float v = std::strtof(rest.c_str(), &stop);
      if (!rest.empty() && *stop == '\0' && std::isfinite(v) && v > 0 && v <= 1000) return v;
      return std::nullopt;
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::expected<Behaviour, std::string> behaviour_of(std::string_view text) {
  const std::string b = lower(text);
  if (b == "answers") return Behaviour::Answers;
  if (b == "silent") return Behaviour::Silent;
  if (b == "slow") return Behaviour::Slow;
  if (b == "answers_after" || b == "answersafter" || b == "late") return Behaviour::Late;
  return std::unexpected(fmt::format("unknown behaviour \"{}\"", text));
}

std::expected<ReplyForm, std::string> form_of(std::string_view text) {
  const std::string f = lower(text);
  if (f == "auto" || f == "single") return ReplyForm::Auto;
  if (f == "split") return ReplyForm::Split;
  if (f == "bzip2" || f == "compressed") return ReplyForm::Compressed;
  return std::unexpected(fmt::format("unknown reply form \"{}\"", text));
}

// When the world does not say how a server frames its replies, a fixed share
// of them compress or always split, so that every form is on the wire.
ReplyForm default_form(std::size_t index) {
  // Servers 3, 11, 19… compress and servers 6, 14, 22… always split, while the other six of every
  // eight use Auto.
  switch (index % 8) {
    case 3:
      return ReplyForm::Compressed;
    case 6:
      return ReplyForm::Split;
    default:
      return ReplyForm::Auto;
  }
}

std::expected<SimServer, std::string> read_server(
    const object& o, std::size_t index,
    const std::unordered_map<std::uint32_t, std::string>& names) {
  SimServer s;
  // host and query_port are the only required keys; every other key keeps the SimServer default
  // when absent.
  if (!get_text(o, "host", s.host)) return std::unexpected("no host");
  if (!get_uint(o, "query_port", s.query_port)) return std::unexpected("no query_port");
  get_uint(o, "game_port", s.game_port);
  get_text(o, "name", s.name);
  // info_map and info_players win over map and players when both are present.
  if (!get_text(o, "info_map", s.map)) get_text(o, "map", s.map);
  get_text(o, "version", s.version);
  if (!get_uint(o, "info_players", s.players)) get_uint(o, "players", s.players);
  get_uint(o, "slots", s.slots);
  get_uint(o, "queue", s.queue);
  get_bool(o, "is_passworded", s.passworded);
  get_bool(o, "is_1pp", s.first_person);
  get_float(o, "day_factor", s.day_factor);
  get_float(o, "night_factor", s.night_factor);
  std::string text;
  // A time of another shape, such as "7:45", is ignored rather than failing the server.
  if (get_text(o, "time", text) && clock_minutes(text) >= 0) s.time_minutes = clock_minutes(text);
  if (get_text(o, "keywords", text)) {
    // The last comma-separated keyword, or the whole text without a comma, is tried as HH:MM and
    // overrides the time key.
    const auto last = text.rfind(',');
    const int m =
        clock_minutes(std::string_view(text).substr(last == std::string::npos ? 0 : last + 1));
    if (m >= 0) s.time_minutes = m;
    // Without a day_factor field the clock runs at the rate of the etm tag.
    if (o["day_factor"].error()) {
      if (auto rate = etm_rate(text)) s.day_factor = *rate;
    }
    s.keywords = text;
  }

  simdjson::dom::array mods;
  // The || stops at the first array found, so when rules_mods is an array any mods key is ignored.
  if (o["rules_mods"].get_array().get(mods) == simdjson::SUCCESS ||
      o["mods"].get_array().get(mods) == simdjson::SUCCESS) {
    for (element m : mods) {
      SimMod mod;
      std::uint64_t id;
      object mo;
      // A bare id takes its name from the catalogue, or "@42" for an id 42 the catalogue lacks.
      if (m.get_uint64().get(id) == simdjson::SUCCESS) {
        mod.id = static_cast<std::uint32_t>(id);
        auto it = names.find(mod.id);
        mod.name = it != names.end() ? it->second : fmt::format("@{}", mod.id);
      } else if (m.get_object().get(mo) == simdjson::SUCCESS) {
        get_uint(mo, "id", mod.id);
        get_text(mo, "name", mod.name);
      } else {
        return std::unexpected("a mod that is neither an id nor an object");
      }
      s.mods.push_back(std::move(mod));
    }
  }
  object rules;
  // Only string-valued rules are kept, in object order; others are dropped without error.
  if (o["rules"].get_object().get(rules) == simdjson::SUCCESS) {
    for (auto field : rules) {
      std::string_view v;
      if (field.value.get_string().get(v) == simdjson::SUCCESS)
        s.rules.emplace_back(std::string(field.key), std::string(v));
    }
  } else {
    // island copies the map read above, so the map keys must be read before this point.
    s.rules = {{"allowedBuild", "0"},      {"dedicated", "1"},  {"island", s.map},
               {"language", "65545"},      {"platform", "win"}, {"requiredBuild", "0"},
               {"requiredVersion", "126"}, {"timeLeft", "15"}};
  }

  if (get_text(o, "behaviour", text)) {
    auto b = behaviour_of(text);
    if (!b) return std::unexpected(b.error());
    s.behaviour = *b;
  }
  std::uint32_t ms = 0;
  if (get_uint(o, "delay_ms", ms)) s.delay = std::chrono::milliseconds(ms);
  if (!get_uint(o, "answer_after", s.ignore_first)) get_uint(o, "ignore_first", s.ignore_first);
  get_bool(o, "challenge", s.info_challenge);
  // Read after challenge, so info_challenge wins when both keys are given.
  get_bool(o, "info_challenge", s.info_challenge);
  get_bool(o, "answers_info", s.answers_info);
  get_bool(o, "answers_rules", s.answers_rules);
  get_uint(o, "split_chunk", s.split_chunk);
  // An unknown name fails the server, while a missing reply key falls to the index-based default.
  if (get_text(o, "reply", text)) {
    auto f = form_of(text);
    if (!f) return std::unexpected(f.error());
    s.form = *f;
  } else {
    s.form = default_form(index);
  }
  return s;
}

}  // namespace

std::expected<std::vector<SimServer>, std::string> parse_world(std::string_view json) {
  simdjson::dom::parser parser;
  element root;
  // Elements and string views below point into the parser's memory, which is why read_server
  // copies every text into a std::string.
  if (auto err = parser.parse(json.data(), json.size()).get(root)) {
    return std::unexpected(fmt::format("not JSON: {}", simdjson::error_message(err)));
  }
  std::unordered_map<std::uint32_t, std::string> names;
  simdjson::dom::array list;
  // Catalogue entries without both an integer id and a text name are skipped, and a repeated id
  // keeps its last name.
  if (root["mods"].get_array().get(list) == simdjson::SUCCESS) {
    for (element m : list) {
      object mo;
      std::uint32_t id = 0;
      std::string name;
      if (m.get_object().get(mo) == simdjson::SUCCESS && get_uint(mo, "id", id) &&
          get_text(mo, "name", name))
        names[id] = std::move(name);
    }
  }
  if (root["servers"].get_array().get(list) != simdjson::SUCCESS) {
    return std::unexpected("no \"servers\" array");
  }
  std::vector<SimServer> out;
  std::size_t i = 0;
  for (element e : list) {
    object o;
    if (e.get_object().get(o) != simdjson::SUCCESS)
      return std::unexpected(fmt::format("server {}: not an object", i));
    auto s = read_server(o, i, names);
    if (!s) return std::unexpected(fmt::format("server {}: {}", i, s.error()));
    out.push_back(std::move(*s));
    ++i;
  }
  return out;
}

std::expected<std::vector<SimServer>, std::string> load_world(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot open {}", path));
  std::stringstream ss;
  ss << in.rdbuf();
  return parse_world(ss.str());
}

}  // namespace morvane::sim
