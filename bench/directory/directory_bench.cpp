// Decoding the 10,000-server directory (gzip bytes to cache records and the
// answer text) against, in the same run, gunzip alone plus a bare simdjson
// parse of the same bytes. Prints both times, their ratio, and the peak extra
// memory of one decode against the decompressed text (targets: 2x and 4x).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>

#include "platform/compress/gzip.hpp"
#include "platform/json/writer.hpp"
#include "service/servers/directory.hpp"
#include "service/servers/server_cache.hpp"
#include "tools/directory-server/gzip_encode.hpp"
#include "tools/world/world.hpp"

// --- Heap accounting: every operator new/delete of the process -------------

namespace {
// Counting is switched on only while memory is measured, so that it does not
// slow the timed runs.
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_alloc(void* p) {
  if (!p || !g_counting.load(std::memory_order_relaxed)) return;
  const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
void note_free(void* p) {
  if (p && g_counting.load(std::memory_order_relaxed)) g_live.fetch_sub(malloc_usable_size(p));
}
void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void* counted_aligned(std::size_t n, std::align_val_t a) {
  void* p = std::aligned_alloc(static_cast<std::size_t>(a),
                               (n + static_cast<std::size_t>(a) - 1) / static_cast<std::size_t>(a) *
                                   static_cast<std::size_t>(a));
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void counted_free(void* p) {
  note_free(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try { return counted_alloc(n); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try { return counted_alloc(n); } catch (...) { return nullptr; }
}
void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }

namespace {

using namespace morvane;

struct Fixture {
  std::string gzip;
  std::size_t text_size = 0;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    const auto world = world::generate_world({.servers = 10000, .mods = 300, .seed = 1});
    const std::string text = world::servers_json(world);
    return Fixture{tools::gzip_encode(text), text.size()};
  }();
  return f;
}

// What fetch_directory does after the transfer: decode the whole body and
// store every record in the cache; the text is its result.
rt::awaitable<std::size_t> decode_and_store(const std::string* body) {
  auto decoded = service::decode_directory(*body);
  if (!decoded) {
    std::fprintf(stderr, "decode failed: %s\n", decoded.error().c_str());
    std::abort();
  }
  service::ServerCache& cache = service::server_cache();
  for (auto& [key, server] : decoded->records) co_await cache.insert(std::move(key), std::move(server));
  co_return decoded->text.size();
}

std::size_t full_decode(const std::string& body) {
  return boost::asio::co_spawn(rt::workers(), decode_and_store(&body), boost::asio::use_future).get();
}

// Runs `fn` on a worker thread, where the program decodes (the main thread's
// malloc arena behaves differently with buffers of megabytes).
template <class F>
auto on_worker(F fn) {
  return boost::asio::post(rt::workers(), boost::asio::use_future(std::move(fn))).get();
}

std::size_t reference(const std::string& body, simdjson::dom::parser& parser) {
  return on_worker([&] {
    auto text = compress::gunzip(body);
    simdjson::dom::element root;
    if (!text || parser.parse(text->data(), text->size()).get(root) != simdjson::SUCCESS) std::abort();
    return text->size();
  });
}

void BM_FullDecode(benchmark::State& state) {
  const std::string& body = fixture().gzip;
  for (auto _ : state) benchmark::DoNotOptimize(full_decode(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().text_size));
}

// The reference, parsing once as a program does: a parser of its own per parse.
void BM_GunzipAndBareParse(benchmark::State& state) {
  const std::string& body = fixture().gzip;
  for (auto _ : state) {
    simdjson::dom::parser parser;
    benchmark::DoNotOptimize(reference(body, parser));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().text_size));
}

// The same with one parser reused across iterations (its buffers stay warm).
void BM_GunzipAndBareParseWarm(benchmark::State& state) {
  const std::string& body = fixture().gzip;
  simdjson::dom::parser parser;
  for (auto _ : state) benchmark::DoNotOptimize(reference(body, parser));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().text_size));
}

// The parts of the full decode, to show where its time goes.
void BM_PartGunzip(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(on_worker([] { return compress::gunzip(fixture().gzip)->size(); }));
  }
}
void BM_PartDecodeRecords(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        on_worker([] { return service::decode_directory(fixture().gzip)->records.size(); }));
  }
}
void BM_PartAnswerText(benchmark::State& state) {
  const std::string text = *compress::gunzip(fixture().gzip);
  for (auto _ : state) benchmark::DoNotOptimize(on_worker([&] { return json::to_json(text).size(); }));
}

BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GunzipAndBareParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GunzipAndBareParseWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PartGunzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PartDecodeRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PartAnswerText)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's time per iteration so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // "BM_FullDecode/min_time:2.000/real_time" is kept as "BM_FullDecode";
      // with repetitions the median stands for the benchmark.
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = r.run_name.function_name;
      if (median || !medians.contains(name)) times[name] = r.GetAdjustedRealTime();
      if (median) medians.insert(name);
    }
  }
  std::map<std::string, double> times;
  std::set<std::string> medians;
};

// The peak of heap bytes above what was live before `fn` ran.
template <class F>
std::size_t peak_extra(F fn) {
  g_live.store(0);
  g_peak.store(0);
  g_counting.store(true);
  fn();
  g_counting.store(false);
  // Blocks freed during `fn` but allocated before it make `live` dip below 0;
  // the peak is measured from the start, which is 0.
  return g_peak.load();
}

// Resident memory (kB) from /proc/self/status: the current size and the
// high-water mark, which writing "5" to /proc/self/clear_refs resets.
std::size_t status_kb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  std::size_t kb = 0;
  const std::size_t len = std::strlen(field);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, len) == 0) kb = std::strtoull(line + len + 1, nullptr, 10);
  }
  std::fclose(f);
  return kb;
}

// The peak of resident memory above the resident size before `fn` ran, after
// handing the allocator's cached free memory back to the system; 0 when the
// high-water mark cannot be reset.
template <class F>
std::size_t peak_extra_resident(F fn) {
  malloc_trim(0);
  std::FILE* reset = std::fopen("/proc/self/clear_refs", "w");
  if (!reset) return 0;
  std::fputs("5", reset);
  std::fclose(reset);
  const std::size_t before = status_kb("VmRSS:");
  fn();
  const std::size_t peak = status_kb("VmHWM:");
  return peak > before ? (peak - before) * 1024 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Fixture& f = fixture();
  full_decode(f.gzip);  // the cache holds every key once, as after a first load

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\ndirectory: %zu bytes of text, %zu bytes gzip, 10000 servers\n", f.text_size,
              f.gzip.size());
  const double full = reporter.times["BM_FullDecode"];
  const double ref = reporter.times["BM_GunzipAndBareParse"];
  const double warm = reporter.times["BM_GunzipAndBareParseWarm"];
  const double answer = reporter.times["BM_PartAnswerText"];
  if (full > 0 && ref > 0 && warm > 0) {
    std::printf("full decode (gzip bytes to cache records and text): %.2f ms\n", full);
    std::printf("reference (gunzip + bare simdjson parse): %.2f ms with a parser per parse, "
                "%.2f ms with a warm parser\n", ref, warm);
    std::printf("ratio: %.2fx (warm parser: %.2fx); target 2x\n", full / ref, full / warm);
    std::printf("load_servers' answer (the text as one JSON string) adds %.2f ms\n", answer);
  }

  // Memory: against a cache that already holds every key (records are
  // replaced, as on a second load), so that only transient memory counts.
  const std::size_t full_peak = peak_extra([&] { full_decode(f.gzip); });
  const std::size_t ref_peak = peak_extra([&] {
    simdjson::dom::parser parser;
    reference(f.gzip, parser);
  });
  std::printf("peak extra heap (bytes allocated): full decode %.1f MB = %.2fx the text; "
              "reference %.1f MB = %.2fx\n",
              full_peak / 1e6, static_cast<double>(full_peak) / f.text_size, ref_peak / 1e6,
              static_cast<double>(ref_peak) / f.text_size);
  const std::size_t full_rss = peak_extra_resident([&] { full_decode(f.gzip); });
  const std::size_t ref_rss = peak_extra_resident([&] {
    simdjson::dom::parser parser;
    reference(f.gzip, parser);
  });
  std::printf("peak extra resident memory: full decode %.1f MB = %.2fx the text (target 4x); "
              "reference %.1f MB = %.2fx\n",
              full_rss / 1e6, static_cast<double>(full_rss) / f.text_size, ref_rss / 1e6,
              static_cast<double>(ref_rss) / f.text_size);
  return 0;
}
