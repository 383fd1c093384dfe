// Writing 10,000 Server records as the batch array text, and reading them
// back: as a record array and as the directory object.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "query/server.hpp"

namespace {

using morvane::json::FloatForm;
using morvane::query::Server;

constexpr std::size_t kServers = 10'000;

// A deterministic, realistic mix: long names, a third without mods, a few
// dozen mods on the modded ones, some optionals absent.
std::vector<Server> make_servers() {
  std::mt19937 rng(20240601);
  const char* maps[] = {"chernarusplus", "enoch", "deerisle", "namalsk", "esseker", "takistanplus"};
  const char* countries[] = {"DE", "US", "GB", "FR", "PL", "RU", "CA", "AU"};
  std::vector<Server> servers(kServers);
  for (std::size_t i = 0; i < kServers; ++i) {
    Server& s = servers[i];
    s.name = "[EU] Survival PvE #" + std::to_string(i) + " | Traders | Helis | Base building | 3PP";
    s.host = "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
             std::to_string(i % 256);
    s.game_port = static_cast<std::uint16_t>(2302 + i % 100);
    s.query_port = static_cast<std::uint16_t>(27016 + i % 100);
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
    if (i % 3 == 0) s.day_length = 2.5f;
    s.night_factor = static_cast<float>(rng() % 240) / 10.0f;
    if (i % 3 == 0) s.night_length = 0.35f;
    s.modded = s.is_modded = i % 3 != 0;
    s.is_passworded = rng() % 10 == 0;
    if (s.modded) {
      std::vector<std::uint32_t> mods(5 + rng() % 30);
      for (auto& m : mods) m = 1'500'000'000u + static_cast<std::uint32_t>(rng() % 1'500'000'000u);
      s.mods = std::move(mods);
    }
    if (i % 4 != 0) s.ping = static_cast<std::uint16_t>(10 + rng() % 200);
  }
  return servers;
}

const std::vector<Server>& servers() {
  static const std::vector<Server> s = make_servers();
  return s;
}

std::string directory_text() {
  std::string out = "{";
  for (const Server& s : servers()) {
    if (out.size() > 1) out += ',';
    morvane::json::append_json(out, s.host + ":" + std::to_string(s.query_port), FloatForm::Shortest32);
    out += ':';
    morvane::json::append_json(out, s, FloatForm::Shortest32);
  }
  return out + "}";
}

void BM_WriteBatch(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = morvane::json::to_json(servers(), FloatForm::Shortest32);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteBatch)->Unit(benchmark::kMillisecond);

// Many short appends onto one growing text, as a caller assembling a large
// message piece by piece does.
void BM_AppendEach(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = "[";
    for (const Server& s : servers()) {
      if (text.size() > 1) text += ',';
      morvane::json::append_json(text, s, FloatForm::Shortest32);
    }
    text += ']';
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_AppendEach)->Unit(benchmark::kMillisecond);

void BM_ReadBatch(benchmark::State& state) {
  const std::string text = morvane::json::to_json(servers(), FloatForm::Shortest32);
  for (auto _ : state) {
    auto records = morvane::json::from_json<std::vector<Server>>(text);
    if (!records || records->size() != kServers) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadBatch)->Unit(benchmark::kMillisecond);

void BM_ReadDirectory(benchmark::State& state) {
  const std::string text = directory_text();
  for (auto _ : state) {
    auto entries = morvane::json::read_directory(text);
    if (!entries || entries->size() != kServers) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(entries);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadDirectory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
