// Writing 10,000 Server records as the batch array text, and reading them
// back: as a record array and as the directory object. Prints one BENCH
// line per figure (the median of its runs); no goals of its own.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench_report.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "query/server.hpp"
#include "service/servers/directory_reader.hpp"

namespace {

using morvane::json::FloatForm;
using morvane::query::Server;

constexpr std::size_t kServers = 10'000;

// A deterministic, realistic mix: long names, a third without mods, a few
// dozen mods on the modded ones, some optionals absent.
std::vector<Server> make_servers() {
  // The seed is fixed, so every run builds the same records. Some rng() calls sit inside branches
  // and others don't, so adding or reordering a call shifts every later value.
  std::mt19937 rng(20240601);
  const char* maps[] = {"chernarusplus", "enoch", "deerisle", "namalsk", "esseker", "takistanplus"};
  const char* countries[] = {"DE", "US", "GB", "FR", "PL", "RU", "CA", "AU"};
  // Each record starts default-constructed. Any optional field the loop skips stays absent in the
  // JSON.
  std::vector<Server> servers(kServers);
  for (std::size_t i = 0; i < kServers; ++i) {
    Server& s = servers[i];
    s.name = "[EU] Survival PvE #" + std::to_string(i) + " | Traders | Helis | Base building | 3PP";
    // The host spells out the index's low three bytes. For example, i = 70000 gives 10.1.17.112.
    // That keeps every host distinct for these 10,000 records, so the directory keys never
    // collide.
    s.host = "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
             std::to_string(i % 256);
    s.game_port = static_cast<std::uint16_t>(2302 + i % 100);
    s.query_port = static_cast<std::uint16_t>(27016 + i % 100);
    // One record in seven has no country. The rng() draw only happens when a country is set.
    if (i % 7 != 0) s.country = countries[rng() % 8];
    if (i % 5 != 0) s.region = "Europe";
    s.flags = static_cast<std::uint8_t>(rng() % 4);
    s.slots = 60;
    s.players = static_cast<std::uint8_t>(rng() % 61);
    s.queue = static_cast<std::uint8_t>(rng() % 10);
    s.map = maps[rng() % 6];
    s.time = std::to_string(rng() % 24) + ":" + std::to_string(10 + rng() % 50);
    s.is_1pp = rng() % 4 == 0;
    s.day_factor = static_cast<float>(rng() % 120) / 10.0f;
    // The records with i % 3 == 0 carry day and night lengths. They are also the unmodded third,
    // as set below.
    if (i % 3 == 0) s.day_length = 2.5f;
    s.night_factor = static_cast<float>(rng() % 240) / 10.0f;
    if (i % 3 == 0) s.night_length = 0.35f;
    s.modded = s.is_modded = i % 3 != 0;
    s.is_passworded = rng() % 10 == 0;
    if (s.modded) {
      // Each modded record gets 5 to 34 mods. The ids run from 1.5e9 up to just under 3e9, which
      // fits in uint32.
      std::vector<std::uint32_t> mods(5 + rng() % 30);
      for (auto& m : mods) m = 1'500'000'000u + static_cast<std::uint32_t>(rng() % 1'500'000'000u);
      s.mods = std::move(mods);
    }
    if (i % 4 != 0) s.ping = static_cast<std::uint16_t>(10 + rng() % 200);
  }
  return servers;
}

// The records are built once, on the first call. main calls this before any timed run, so the
// generation cost stays out of the figures.
const std::vector<Server>& servers() {
  static const std::vector<Server> s = make_servers();
  return s;
}

std::string directory_text() {
  std::string out = "{";
  for (const Server& s : servers()) {
    if (out.size() > 1) out += ',';
    morvane::json::append_json(out, s.host + ":" + std::to_string(s.query_port),
                               FloatForm::Shortest32);
    out += ':';
    morvane::json::append_json(out, s, FloatForm::Shortest32);
  }
  return out + "}";
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "json_bench: %s\n", what);
  std::exit(1);
}

// Each run is timed on the wall clock and the median is printed. There is no reference or goal, so
// the ratio and pass fields print as null.
template <class F>
void report(const std::string& figure, int runs, F&& fn) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) times.push_back(morvane::bench::time_ms(fn));
  morvane::bench::print_figure(
      {figure, morvane::bench::median(times), "ms", std::nullopt, std::nullopt, "", std::nullopt});
}

}  // namespace

int main() {
  // In smoke mode, two runs only show that each path works.
  const int runs = morvane::bench::smoke_mode() ? 2 : 25;
  // Both input texts are built outside the timed lambdas, so the read figures time decoding alone.
  const std::string batch = morvane::json::to_json(servers(), FloatForm::Shortest32);
  const std::string directory = directory_text();

  report("json: write 10k Server records as the batch array", runs, [] {
    const std::string text = morvane::json::to_json(servers(), FloatForm::Shortest32);
    if (text.empty()) fail("empty batch");
  });
  // Many short appends onto one growing text, as a caller assembling a
  // large message piece by piece does.
  report("json: append 10k Server records one by one", runs, [] {
    std::string text = "[";
    for (const Server& s : servers()) {
      if (text.size() > 1) text += ',';
      morvane::json::append_json(text, s, FloatForm::Shortest32);
    }
    text += ']';
    if (text.size() < 2) fail("empty text");
  });
  report("json: read 10k Server records from the batch array", runs, [&] {
    auto records = morvane::json::from_json<std::vector<Server>>(batch);
    // Checking the count against kServers makes a decoder that drops records fail the bench
    // instead of looking fast.
    if (!records || records->size() != kServers) fail("batch decode failed");
  });
  report("json: read the 10k-server directory object", runs, [&] {
    auto entries = morvane::service::read_directory(directory);
    if (!entries || entries->size() != kServers) fail("directory decode failed");
  });
  return 0;
}
