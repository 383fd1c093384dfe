#pragma once
// The description of one simulated DayZ game server: what it reports over
// A2S and how it behaves on the wire.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::sim {

struct SimMod {
  std::uint32_t id = 0;
  std::string name;
};

// How a reply leaves the server.
enum class ReplyForm {
  Auto,        // one datagram when it fits, else an uncompressed split reply
  Split,       // always a split reply, even when it would fit in one datagram
  Compressed,  // always a bzip2-compressed split reply
};

enum class Behaviour {
  Answers,  // replies at once
  Silent,   // never replies
  Slow,     // replies after `delay`
  Late,     // ignores its first `ignore_first` A2S_INFO and its first
            // `ignore_first` A2S_RULES datagrams, then answers
};

struct SimServer {
  std::string host = "127.0.0.1";
  std::uint16_t query_port = 0;  // 0: any free port (tests)
  std::uint16_t game_port = 2302;

  std::string name;
  std::string map = "chernarusplus";
  std::string version = "1.26.159040";
  std::uint8_t players = 0;
  std::uint8_t slots = 60;
  std::uint8_t queue = 0;
  bool passworded = false;
  bool first_person = false;
  bool vac = true;
  float day_factor = 1.0f;
  float night_factor = 1.0f;
  // In-game time at the simulator's start, minutes after midnight; it runs
  // on at `day_factor` times real time.
  int time_minutes = 12 * 60;
  // The keyword tags as given; built from the fields above when absent. A
  // last tag of the form HH:MM is replaced by the running in-game time.
  std::optional<std::string> keywords;
  std::vector<SimMod> mods;
  // Ordinary rules sent after the mod list's chunk rules.
  std::vector<std::pair<std::string, std::string>> rules;

  ReplyForm form = ReplyForm::Auto;
  std::size_t split_chunk = 1248;  // payload bytes per split datagram
  // Whether A2S_INFO asks for a challenge first (A2S_RULES always does).
  bool info_challenge = true;
  bool answers_info = true;
  bool answers_rules = true;

  Behaviour behaviour = Behaviour::Answers;
  std::chrono::milliseconds delay{0};
  std::uint32_t ignore_first = 0;
};

}  // namespace morvane::sim
