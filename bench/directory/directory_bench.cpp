// The directory load after the transfer, at 1k, 10k, 50k and 100k servers:
//
// - decode: gzip bytes to the records and the text (decode_directory, on a
//   worker thread as in the program), against a lean reference in the same
//   run: zlib inflating into a buffer with the parser's padding, sized from
//   the trailer and never zero-filled (and backed by huge pages where the
//   kernel gives them, as the program's text is), then simdjson On-Demand
//   walking every value with one parser kept warm. Goal: at most 1.3x, flat across sizes.
// - the parts: storing the records in the cache, and quoting the text as one
//   JSON string (what an answer small enough to go into a script costs; the
//   directory's answer hands the text over unquoted).
// - memory: the peak extra resident memory of a first load in a fresh
//   process (decode, store, answer), against the text. Goal: at most 3x.
//
// Each size runs in a fresh process of its own. Times are the CPU time of
// the decoding thread (steadier than the wall clock on a shared machine),
// the median of the runs; the ratio is the median of the runs' ratios.
// MORVANE_BENCH_SMOKE=1: two sizes, two runs, the memory of one small load.
// --servers N: that size alone.
#include <malloc.h>
#include <simdjson.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_report.hpp"
#include "platform/json/writer.hpp"
#include "platform/os/huge_pages.hpp"
#include "service/servers/directory.hpp"
#include "service/servers/server_cache.hpp"
#include "tools/directory-server/gzip_encode.hpp"
#include "tools/world/world.hpp"

namespace {

using namespace morvane;
namespace od = simdjson::ondemand;

struct Body {
  std::size_t servers = 0;
  std::string gzip;
  std::size_t text_size = 0;
};

Body make_body(std::size_t servers) {
  const auto world = world::generate_world({.servers = servers, .mods = 300, .seed = 1});
  const std::string text = world::servers_json(world);
  return Body{servers, tools::gzip_encode(text), text.size()};
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "directory_bench: %s\n", what);
  std::exit(1);
}

// Runs `fn` on a worker thread, where the program decodes (the main
// thread's malloc arena behaves differently with buffers of megabytes).
template <class F>
auto on_worker(F fn) {
  return boost::asio::post(rt::workers(), boost::asio::use_future(std::move(fn))).get();
}

// --- The lean reference --------------------------------------------------

std::uint64_t walk(od::value v) {
  od::json_type kind;
  if (v.type().get(kind)) fail("reference: type");
  switch (kind) {
    case od::json_type::object: {
      std::uint64_t sum = 0;
      for (auto field : v.get_object()) {
        std::string_view key;
        if (field.unescaped_key().get(key)) fail("reference: key");
        sum += key.size() + walk(field.value());
      }
      return sum;
    }
    case od::json_type::array: {
      std::uint64_t sum = 0;
      for (auto element : v.get_array()) sum += walk(element.value());
      return sum;
    }
    case od::json_type::string: {
      std::string_view s;
      if (v.get_string().get(s)) fail("reference: string");
      return s.size();
    }
    case od::json_type::number: {
      double d = 0;
      if (v.get_double().get(d)) fail("reference: number");
      return static_cast<std::uint64_t>(d != 0);
    }
    case od::json_type::boolean: {
      bool b = false;
      if (v.get_bool().get(b)) fail("reference: bool");
      return b;
    }
    case od::json_type::null:
      return v.is_null() ? 1 : 0;
  }
  return 0;
}

std::uint64_t lean_reference(const std::string& gz, od::parser& parser) {
  const auto* t = reinterpret_cast<const unsigned char*>(gz.data() + gz.size() - 4);
  const std::size_t size = std::uint32_t{t[0]} | std::uint32_t{t[1]} << 8 |
                           std::uint32_t{t[2]} << 16 | std::uint32_t{t[3]} << 24;
  std::unique_ptr<char[]> text(new char[size + simdjson::SIMDJSON_PADDING]);
  os::advise_huge_pages(text.get(), size);  // as the program's own text buffer
  z_stream s{};
  if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) fail("reference: inflateInit2");
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  s.avail_in = static_cast<uInt>(gz.size());
  s.next_out = reinterpret_cast<Bytef*>(text.get());
  s.avail_out = static_cast<uInt>(size);
  const int rc = inflate(&s, Z_FINISH);
  inflateEnd(&s);
  if (rc != Z_STREAM_END) fail("reference: inflate");
  od::document doc;
  if (parser.iterate(text.get(), size, size + simdjson::SIMDJSON_PADDING).get(doc))
    fail("reference: iterate");
  od::value root;
  if (doc.get_value().get(root)) fail("reference: root");
  return walk(root);
}

// --- The program's path --------------------------------------------------

// The time of decode_directory alone: the records are released afterwards
// (in the program they are moved into the cache, which bench "store" times).
double decode_ms(const std::string& gz) {
  std::expected<service::DecodedDirectory, std::string> decoded;
  const double ms = bench::cpu_ms([&] { decoded = service::decode_directory(gz); });
  if (!decoded) fail(decoded.error().c_str());
  return ms;
}

rt::awaitable<std::size_t> store_all(service::DecodedDirectory* d) {
  const std::size_t count = d->records.size();
  co_await service::server_cache().insert_all(std::move(d->records));
  co_return count;
}

std::size_t store(service::DecodedDirectory& d) {
  return boost::asio::co_spawn(rt::workers(), store_all(&d), boost::asio::use_future).get();
}

// --- Memory of a first load, in a child process ---------------------------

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

// The child: the body is ready and the runtime started; then one load as
// fetch_directory and load_servers do it, the answer held until the peak is
// read. Prints "<peak extra bytes> <text bytes> <answer bytes>".
int first_load(std::size_t servers) {
  Body body = make_body(servers);
  on_worker([] { return 0; });  // the worker threads exist before the baseline
  malloc_trim(0);
  std::FILE* reset = std::fopen("/proc/self/clear_refs", "w");
  if (!reset) fail("cannot reset the resident high-water mark");
  std::fputs("5", reset);
  std::fclose(reset);
  const std::size_t before = status_kb("VmRSS:");
  const std::size_t answer_size = on_worker([&] {
    auto decoded = service::decode_directory(body.gzip);
    if (!decoded) fail(decoded.error().c_str());
    store(*decoded);
    decoded->records = {};
    const service::CommandOutcome answer = service::directory_answer(std::move(decoded->text));
    return answer->text.size();
  });
  const std::size_t peak = status_kb("VmHWM:");
  std::printf("%zu %zu %zu\n", peak > before ? (peak - before) * 1024 : 0, body.text_size,
              answer_size);
  return 0;
}

// Starts this program again with `option servers`, its output read through
// the returned pipe.
std::FILE* start_child(const char* option, std::size_t servers) {
  char command[4096];
  char exe[2048];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) fail("cannot find its own program");
  exe[n] = '\0';
  std::snprintf(command, sizeof command, "'%s' %s %zu", exe, option, servers);
  return popen(command, "r");
}

void report_first_load(std::size_t servers) {
  std::FILE* child = start_child("--first-load", servers);
  if (!child) fail("cannot start the first-load child");
  std::size_t peak = 0, text = 0, answer = 0;
  const int got = std::fscanf(child, "%zu %zu %zu", &peak, &text, &answer);
  if (pclose(child) != 0 || got != 3) fail("the first-load child failed");
  bench::print_figure(bench::against("directory first load, " + std::to_string(servers / 1000) +
                                         "k servers: peak extra resident memory (MB) vs the text",
                                     peak / 1e6, "MB", text / 1e6, 3.0, "<= 3x the text"));
}

// Measures one size: decode against the reference, the store and the
// quoting. Prints their figures and, last, "decode-ratio R" for the parent.
int measure_size(std::size_t servers, bool smoke) {
  od::parser parser;  // the reference's, reused across its runs
  const Body body = make_body(servers);
  const std::string label = std::to_string(servers / 1000) + "k servers";
  // Warm both paths once: the cache holds every key, the parsers are sized.
  {
    auto d = on_worker([&] { return service::decode_directory(body.gzip); });
    if (!d) fail(d.error().c_str());
    store(*d);
    on_worker([&] { return lean_reference(body.gzip, parser); });
  }
  // At least 15 runs, and enough for about a second of decoding at the
  // small sizes, where a single run is a millisecond.
  const int runs = smoke ? 2 : static_cast<int>(std::max<std::size_t>(15, 200000 / servers));
  std::vector<double> ours, lean, stored, answered;
  for (int r = 0; r < runs; ++r) {
    ours.push_back(on_worker([&] { return decode_ms(body.gzip); }));
    lean.push_back(
        on_worker([&] { return bench::cpu_ms([&] { lean_reference(body.gzip, parser); }); }));
  }
  for (int r = 0; r < (smoke ? 1 : 5); ++r) {
    auto d = on_worker([&] { return service::decode_directory(body.gzip); });
    if (!d) fail(d.error().c_str());
    stored.push_back(bench::time_ms([&] { store(*d); }));
    answered.push_back(on_worker([&] { return bench::cpu_ms([&] { json::to_json(d->text); }); }));
  }
  const double ours_ms = bench::median(ours), lean_ms = bench::median(lean);
  // The ratio is the median of each run's pair, taken back to back, so
  // that a burst of load elsewhere on the machine weighs on both sides of
  // one pair rather than on one side of the medians.
  std::vector<double> pair_ratios;
  for (std::size_t r = 0; r < ours.size(); ++r) pair_ratios.push_back(ours[r] / lean[r]);
  const double ratio = bench::median(pair_ratios);
  auto figure = bench::against(
      "directory decode, " + label + " (gzip to records and text, ms) vs lean reference", ours_ms,
      "ms", lean_ms, 1.3, "<= 1.3x the lean reference");
  figure.ratio = ratio;
  figure.pass = ratio <= 1.3;
  bench::print_figure(figure);
  bench::print_figure({"directory store in the cache, " + label, bench::median(stored), "ms",
                       std::nullopt, std::nullopt, "", std::nullopt});
  bench::print_figure({"directory text quoted as one JSON string (small answers only), " + label,
                       bench::median(answered), "ms", std::nullopt, std::nullopt, "",
                       std::nullopt});
  std::fprintf(stderr, "%s: %zu bytes of text, %zu bytes gzip\n", label.c_str(), body.text_size,
               body.gzip.size());
  std::printf("decode-ratio %.17g\n", ratio);
  return 0;
}

// Each size is measured in a process of its own: the heap that the runs of
// one size leave behind (its free lists, malloc's moving thresholds) would
// otherwise shape the next size's runs, which a program loading one
// directory again and again never sees.
double measure_in_child(std::size_t servers) {
  std::FILE* child = start_child("--servers", servers);
  if (!child) fail("cannot start the measuring child");
  char line[8192];
  double ratio = NAN;
  while (std::fgets(line, sizeof line, child)) {
    if (std::strncmp(line, "decode-ratio ", 13) == 0) {
      ratio = std::strtod(line + 13, nullptr);
    } else {
      std::fputs(line, stdout);
    }
  }
  if (pclose(child) != 0 || !std::isfinite(ratio)) fail("a measuring child failed");
  std::fflush(stdout);
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = bench::smoke_mode();
  if (argc == 3 && std::string_view(argv[1]) == "--first-load") {
    return first_load(std::strtoull(argv[2], nullptr, 10));
  }
  if (argc == 3 && std::string_view(argv[1]) == "--servers") {
    return measure_size(std::strtoull(argv[2], nullptr, 10), smoke);
  }
  const std::vector<std::size_t> sizes = smoke
                                             ? std::vector<std::size_t>{1000, 10000}
                                             : std::vector<std::size_t>{1000, 10000, 50000, 100000};
  std::vector<double> ratios;
  for (const std::size_t servers : sizes) ratios.push_back(measure_in_child(servers));
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  bench::print_figure(bench::against("directory decode ratio, largest over smallest across sizes",
                                     *high, "x", *low, 1.2, "flat: <= 1.2"));
  report_first_load(smoke ? 1000 : 10000);
  if (!smoke) report_first_load(100000);
  return 0;
}
