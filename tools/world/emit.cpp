// Writes a world as the four JSON files the companions serve and read.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/world/world.hpp"

namespace morvane::world {
namespace {

void append_escaped(std::string& out, std::string_view s, bool ascii_only) {
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    char buf[16];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c >= 0x80 && ascii_only) {
      // Decode one UTF-8 sequence (the tables hold well-formed text only) and
      // write it as \u escapes, with a surrogate pair above U+FFFF.
      const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      // The mask keeps the lead byte's payload bits: for len 2, 0x7F >> 2 = 0x1F keeps five bits;
      // len 3 keeps four (0x0F) and len 4 keeps three (0x07).
      char32_t cp = c & (0x7F >> len);
      // Each continuation byte contributes its low six bits.
      for (int k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      i += len - 1;
      // The code point is split into a surrogate pair. For example, U+10437 minus 0x10000 is
      // 0x0437, which gives 0xD800 + 1 = D801 and 0xDC00 + 0x37 = DC37. Both escapes fit the
      // 16-byte buffer.
      if (cp >= 0x10000) {
        cp -= 0x10000;
        std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xD800 + (cp >> 10),
                      0xDC00 + (cp & 0x3FF));
      } else {
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      }
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// A float as a JSON number; an overflowed value goes out as 1e39, which the
// reader takes back as infinity.
void append_float(std::string& out, float v) {
  // NaN goes out as 0, since JSON has no NaN. The 1e39 used for infinity is above the largest
  // finite float, which is about 3.4e38.
  if (std::isnan(v)) {
    out += "0";
  } else if (std::isinf(v)) {
    out += v > 0 ? "1e39" : "-1e39";
  } else {
    char buf[32];
    // to_chars writes the shortest text that reads back as the same float, so 7.75f becomes
    // "7.75".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
  }
}

template <class T>
void append_number(std::string& out, T v) {
  out += std::to_string(v);
}

// One field writer that serves the object forms and the array form.
class RecordWriter {
 public:
  // The record opens with [ in the array form and { in every object form. close() must be called
  // to end it; nothing ends the record automatically.
  RecordWriter(std::string& out, RecordForm form) : out_(out), form_(form) {
    out_ += form == RecordForm::Array ? '[' : '{';
  }
  void close() {
    // The extra form appends three fields that the record does not have, one of them holding
    // nested arrays, objects and null, after all the real fields.
    if (form_ == RecordForm::ObjectExtra) {
      key("id");
      out_ += "9";
      key("environment");
      out_ += "\"w\"";
      key("tags");
      out_ += "[\"battleye\",{\"nested\":[1,2,{\"x\":null}]}]";
    }
    out_ += form_ == RecordForm::Array ? ']' : '}';
  }

  void text(const char* name, const std::string& v) {
    key(name);
    append_escaped(out_, v, form_ == RecordForm::ObjectEscaped);
  }
  void opt_text(const char* name, const std::optional<std::string>& v) {
    if (!v) return null(name);
    text(name, *v);
  }
  template <class T>
  void number(const char* name, T v) {
    key(name);
    append_number(out_, v);
  }
  template <class T>
  void opt_number(const char* name, const std::optional<T>& v) {
    if (!v) return null(name);
    number(name, *v);
  }
  void real(const char* name, float v) {
    key(name);
    append_float(out_, v);
  }
  void opt_real(const char* name, const std::optional<float>& v) {
    // A missing or non-finite value becomes null, or is left out in the sparse form, whereas
    // real() would write 0 or ±1e39 instead.
    if (!v || !std::isfinite(*v)) return null(name);
    real(name, *v);
  }
  void boolean(const char* name, bool v) {
    key(name);
    out_ += v ? "true" : "false";
  }
  void opt_boolean(const char* name, const std::optional<bool>& v) {
    if (!v) return null(name);
    boolean(name, *v);
  }
  void ids(const char* name, const std::optional<std::vector<std::uint32_t>>& v) {
    if (!v) return null(name);
    key(name);
    out_ += '[';
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (i) out_ += ',';
      append_number(out_, (*v)[i]);
    }
    out_ += ']';
  }

 private:
  // In the array form no names are written, so a value is identified by its position alone. The
  // order of calls in append_server is therefore the array layout.
  void key(const char* name) {
    if (!first_) out_ += ',';
    first_ = false;
    if (form_ != RecordForm::Array) {
      out_ += '"';
      out_ += name;
      out_ += "\":";
    }
  }
  void null(const char* name) {
    if (form_ == RecordForm::ObjectSparse) return;  // left out altogether
    key(name);
    out_ += "null";
  }

  std::string& out_;
  RecordForm form_;
  bool first_ = true;
};

// Adding, removing or reordering a call here changes the positions that a reader of the array form
// sees.
void append_server(std::string& out, const WorldServer& s) {
  RecordWriter w(out, s.form);
  w.text("name", s.name);
  w.text("host", s.host);
  w.number("game_port", s.game_port);
  w.number("query_port", s.query_port);
  w.opt_text("country", s.country);
  w.opt_text("region", s.region);
  // unsigned{} selects the unsigned instantiation of number(); being a braced conversion, it
  // refuses to compile if a field's type would narrow.
  w.number("flags", unsigned{s.flags});
  w.number("players", unsigned{s.players});
  w.number("slots", unsigned{s.slots});
  w.number("queue", unsigned{s.queue});
  w.text("map", s.map);
  w.text("time", s.time);
  w.boolean("is_1pp", s.is_1pp);
  w.real("day_factor", s.day_factor);
  w.opt_real("day_length", s.day_length);
  w.real("night_factor", s.night_factor);
  w.opt_real("night_length", s.night_length);
  w.boolean("modded", s.modded);
  w.boolean("is_modded", s.is_modded);
  w.opt_boolean("is_passworded", s.is_passworded);
  w.ids("mods", s.mods);
  w.opt_number("ping", s.ping);
  w.boolean("offline", s.offline);
  w.close();
}

const char* behaviour_name(Behaviour b) {
  switch (b) {
    case Behaviour::Answers:
      return "answers";
    case Behaviour::Silent:
      return "silent";
    case Behaviour::Slow:
      return "slow";
    case Behaviour::AnswersAfter:
      return "answers_after";
  }
  // This return is reached only for a value outside the four enumerators.
  return "answers";
}

}  // namespace

std::string servers_json(const World& world) {
  std::string out;
  // The 520 bytes per server is only a reservation estimate and does not limit the output.
  out.reserve(world.servers.size() * 520);
  out += '{';
  for (std::size_t i = 0; i < world.servers.size(); ++i) {
    // A line feed goes before each entry and a comma before every entry after the first, so there
    // is no trailing comma. Two servers give "{\nK1:{…},\nK2:{…}\n}\n".
    out += i == 0 ? "\n" : ",\n";
    append_escaped(out, world.servers[i].key(), false);
    out += ':';
    append_server(out, world.servers[i]);
  }
  out += "\n}\n";
  return out;
}

std::string mods_json(const World& world) {
  std::string out = "[";
  for (std::size_t i = 0; i < world.mods.size(); ++i) {
    const WorldMod& m = world.mods[i];
    out += i == 0 ? "\n" : ",\n";
    out += "{\"id\":" + std::to_string(m.id) + ",\"name\":";
    append_escaped(out, m.name, false);
    out += ",\"num_servers\":" + std::to_string(m.num_servers) + "}";
  }
  out += "\n]\n";
  return out;
}

std::string maps_json(const World& world) {
  std::string out = "[";
  for (std::size_t i = 0; i < world.maps.size(); ++i) {
    const WorldMap& m = world.maps[i];
    out += i == 0 ? "\n" : ",\n";
    // One entry in array form and one with a key the record does not have:
    // the directory service sends both.
    const RecordForm form = i == 2 ? RecordForm::Array : RecordForm::Object;
    RecordWriter w(out, form);
    w.text("id", m.id);
    w.text("name", m.name);
    w.opt_real("sunrise_jan", m.sunrise_jan);
    w.opt_real("sunset_jan", m.sunset_jan);
    w.opt_real("sunrise_jul", m.sunrise_jul);
    w.opt_real("sunset_jul", m.sunset_jul);
    w.opt_number("num_servers", m.num_servers);
    // The fifth map gets an extra workshop_id field, holding its first required mod or null. key()
    // has already written at least one field, so the leading comma is correct. With fewer than
    // five maps, no such field appears.
    if (i == 4) {
      out += ",\"workshop_id\":";
      out += m.required_mods.empty() ? "null" : std::to_string(m.required_mods.front());
    }
    w.close();
  }
  out += "\n]\n";
  return out;
}

std::string world_json(const World& world) {
  // Servers are written here by hand rather than through RecordWriter, so every entry is in object
  // form whatever the server's form is. The map field takes info_map rather than map.
  std::string out = "{\"seed\":" + std::to_string(world.seed) + ",\"servers\":[";
  for (std::size_t i = 0; i < world.servers.size(); ++i) {
    const WorldServer& s = world.servers[i];
    out += i == 0 ? "\n" : ",\n";
    out += "{\"key\":";
    append_escaped(out, s.key(), false);
    out += ",\"host\":";
    append_escaped(out, s.host, false);
    out += ",\"query_port\":" + std::to_string(s.query_port);
    out += ",\"game_port\":" + std::to_string(s.game_port);
    out += ",\"name\":";
    append_escaped(out, s.name, false);
    out += ",\"map\":";
    append_escaped(out, s.info_map, false);
    out += ",\"folder\":\"dayz\",\"game\":\"DayZ\",\"app_id\":221100";
    out += ",\"players\":" + std::to_string(s.info_players);
    out += ",\"slots\":" + std::to_string(s.slots);
    out += ",\"queue\":" + std::to_string(s.queue);
    // A missing is_passworded is written as false here, whereas servers_json writes null for it.
    out +=
        std::string(",\"is_passworded\":") + (s.is_passworded.value_or(false) ? "true" : "false");
    out += std::string(",\"is_1pp\":") + (s.is_1pp ? "true" : "false");
    out += ",\"version\":";
    append_escaped(out, s.version, false);
    out += ",\"keywords\":";
    append_escaped(out, s.keywords, false);
    out += ",\"mods\":[";
    for (std::size_t k = 0; k < s.rules_mods.size(); ++k) {
      const WorldMod* mod = world.find_mod(s.rules_mods[k]);
      if (k) out += ',';
      out += "{\"id\":" + std::to_string(s.rules_mods[k]) + ",\"name\":";
      // A mod id that the world does not contain gets an empty name.
      append_escaped(out, mod ? mod->name : std::string(), false);
      out += '}';
    }
    out += "]";
    out += std::string(",\"behaviour\":\"") + behaviour_name(s.behaviour) + "\"";
    out += ",\"delay_ms\":" + std::to_string(s.delay_ms);
    out += ",\"answer_after\":" + std::to_string(s.answer_after);
    out += std::string(",\"challenge\":") + (s.challenge ? "true" : "false");
    out += '}';
  }
  out += "\n]}\n";
  return out;
}

// Returns an empty string on success and an error text otherwise.
std::string write_world(const World& world, const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "cannot create " + folder + ": " + ec.message();
  // All four texts are built before any file is opened.
  const std::pair<const char*, std::string> files[] = {
      {"servers.json", servers_json(world)},
      {"mods.json", mods_json(world)},
      {"maps.json", maps_json(world)},
      {"world.json", world_json(world)},
  };
  for (const auto& [name, text] : files) {
    const auto path = std::filesystem::path(folder) / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The check also covers a failed open, which leaves the stream failed before the write. An
    // error stops at that file, and files already written stay on disk.
    if (!out) return "cannot write " + path.string();
  }
  return {};
}

}  // namespace morvane::world
