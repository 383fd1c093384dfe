// parse_info on a realistic DayZ reply, and a whole fetch_info round trip
// (socket, request, reply, parse) against the loopback responder.
#include <benchmark/benchmark.h>

#include "query/info.hpp"
#include "tests/support/a2s_responder.hpp"

using namespace morvane::query;
using namespace morvane::support;

namespace {

Bytes dayz_reply() {
  Bytes d{'I', 17};
  put_cstring(d,
              "[EU] DeadFall Chernarus | Hardcore PvP | x3 Loot | Traders | Base Building | "
              "Custom Map Edits | Discord: deadfall-dayz | Wiped 01.05");
  put_cstring(d, "chernarusplus");
  put_cstring(d, "dayz");
  put_cstring(d, "DayZ");
  put_u16(d, static_cast<std::uint16_t>(221100));
  d.insert(d.end(), {57, 60, 0, 'd', 'w', 1, 0});
  put_cstring(d, "1.25.158593");
  put_u8(d, 0xB1);
  put_u16(d, 2302);
  put_u64(d, 90234567890123456ull);
  put_cstring(d,
              "battleye,external,privHive,shard,lqs3,etm4.000000,entm2.000000,mod,"
              "no3rd,allowedBuild,dlc,14:37");
  put_u64(d, 221100);
  return d;
}

void BM_ParseInfo(benchmark::State& state) {
  const Bytes reply = dayz_reply();
  for (auto _ : state) {
    auto info = parse_info(reply);
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ParseInfo);

void BM_FetchInfoRoundTrip(benchmark::State& state) {
  const Datagram reply = single_reply(dayz_reply());
  A2SResponder server([&](std::size_t, auto) { return Script{reply}; });
  const std::string addr = server.address();
  for (auto _ : state) {
    auto info = fetch_info(addr);
    if (!info) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_FetchInfoRoundTrip)->UseRealTime();

void BM_FetchInfoCompressedSplit(benchmark::State& state) {
  // The same reply followed by 6 kB of noise (ignored by the parser), so
  // that the bzip2-compressed split reply spans several datagrams.
  Bytes payload = dayz_reply();
  std::uint32_t x = 12345;
  for (int i = 0; i < 6000; ++i) {
    x = x * 1664525u + 1013904223u;
    payload.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  const auto packets = compressed_split_reply(payload, 0x10, 1200);
  A2SResponder server([&](std::size_t, auto) { return Script(packets.begin(), packets.end()); });
  const std::string addr = server.address();
  for (auto _ : state) {
    auto info = fetch_info(addr);
    if (!info) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_FetchInfoCompressedSplit)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
