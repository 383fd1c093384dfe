// Decoding the rules reply of a DayZ server with 44 mods spread over
// escaped chunk rules (the same fixture the record tests check).
#include <benchmark/benchmark.h>

#include "query/rules.hpp"
#include "tests/query/rules_fixture.hpp"

namespace {

void BM_DecodeDayzRulesReply(benchmark::State& state) {
  const auto reply = morvane::query::fixture::dayz_reply();
  std::size_t mods = 0;
  for (auto _ : state) {
    auto entries = morvane::query::decode_rules_reply(reply);
    if (!entries) {
      state.SkipWithError("the fixture did not decode");
      return;
    }
    mods = entries->size();
    benchmark::DoNotOptimize(entries);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
  state.counters["entries"] = static_cast<double>(mods);
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_DecodeDayzRulesReply);

}  // namespace

BENCHMARK_MAIN();
