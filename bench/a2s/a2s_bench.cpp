// parse_info on a realistic DayZ reply, and whole fetch_info round trips
// (socket, request, reply, parse) against the loopback responder: a single
// reply, and a bzip2-compressed split one. Figures without a goal: they show
// where one query's time goes.
#include <cstdio>

#include "bench/common/bench_report.hpp"
#include "bench/support/timing.hpp"
#include "query/info.hpp"
#include "tests/support/a2s_responder.hpp"

using namespace morvane::query;
using namespace morvane::support;
namespace bench = morvane::bench;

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

void report(const char* figure, double seconds, double scale, const char* unit) {
  bench::print_bench_line({.figure = figure,
                           .value = seconds * scale,
                           .unit = unit,
                           .reference = std::nullopt,
                           .goal = "none (where one query's time goes)",
                           .pass = std::nullopt});
}

}  // namespace

int main() {
  const bool smoke = bench::smoke_mode();
  const Bytes reply = dayz_reply();

  const double parse_s =
      bench::seconds_per_call([&] { return parse_info(reply).has_value(); }, smoke);

  const Datagram single = single_reply(reply);
  A2SResponder single_server([&](std::size_t, auto) { return Script{single}; });
  const std::string single_addr = single_server.address();
  const double single_s =
      bench::seconds_per_call([&] { return fetch_info(single_addr).has_value(); }, smoke);

  // The same reply followed by 6 kB of noise (ignored by the parser), so
  // that the bzip2-compressed split reply spans several datagrams.
  Bytes payload = reply;
  std::uint32_t x = 12345;
  for (int i = 0; i < 6000; ++i) {
    x = x * 1664525u + 1013904223u;
    payload.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  const auto packets = compressed_split_reply(payload, 0x10, 1200);
  A2SResponder split_server(
      [&](std::size_t, auto) { return Script(packets.begin(), packets.end()); });
  const std::string split_addr = split_server.address();
  const double split_s =
      bench::seconds_per_call([&] { return fetch_info(split_addr).has_value(); }, smoke);

  if (parse_s < 0 || single_s < 0 || split_s < 0) {
    std::fprintf(stderr, "a query failed\n");
    return 1;
  }
  report("a2s: parse_info of a DayZ reply", parse_s, 1e9, "ns");
  report("a2s: fetch_info round trip, single reply", single_s, 1e6, "us");
  report("a2s: fetch_info round trip, compressed split reply", split_s, 1e6, "us");
  return 0;
}
