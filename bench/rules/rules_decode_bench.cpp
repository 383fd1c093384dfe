// Decoding the rules reply of a DayZ server with 44 mods spread over
// escaped chunk rules (the same fixture the record tests check).
#include <cstdio>

#include "bench/support/bench_line.hpp"
#include "bench/support/timing.hpp"
#include "query/rules.hpp"
#include "tests/query/rules_fixture.hpp"

namespace bench = morvane::bench;

int main() {
  const auto reply = morvane::query::fixture::dayz_reply();
  const double s = bench::seconds_per_call(
      [&] { return morvane::query::decode_rules_reply(reply).has_value(); }, bench::smoke_mode());
  if (s < 0) {
    std::fprintf(stderr, "the fixture did not decode\n");
    return 1;
  }
  bench::print_bench_line({.figure = "rules: decode a DayZ rules reply with 44 mods",
                           .value = s * 1e6,
                           .unit = "us",
                           .reference = std::nullopt,
                           .goal = "none",
                           .pass = std::nullopt});
  return 0;
}
