#pragma once
// What every benchmark program shares: the smoke mode and the BENCH lines
// that scripts/bench gathers into its table.
//
//   BENCH
//   {"figure":"...","value":N,"unit":"ms","reference":N|null,"ratio":N|null,"goal":"...","pass":true|false|null}
//
// In the smoke mode (MORVANE_BENCH_SMOKE=1) a benchmark runs a few short
// iterations to show that it works; its exit status speaks of errors only,
// never of a timing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::bench {

inline bool smoke_mode() {
  const char* v = std::getenv("MORVANE_BENCH_SMOKE");
  return v != nullptr && std::string_view(v) == "1";
}

struct Figure {
  std::string figure;
  double value = 0;
  std::string unit;
  std::optional<double> reference;
  std::optional<double> ratio{};  // may be left out: print_bench_line works it out
  std::string goal;
  std::optional<bool> pass;
};

namespace detail {

inline std::string json_text(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

inline std::string json_number(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", *v);
  return buf;
}

}  // namespace detail

inline void print_figure(const Figure& f) {
  const std::string pass = f.pass ? (*f.pass ? "true" : "false") : "null";
  std::printf(
      "BENCH {\"figure\":%s,\"value\":%s,\"unit\":%s,\"reference\":%s,\"ratio\":%s,\"goal\":%s,"
      "\"pass\":%s}\n",
      detail::json_text(f.figure).c_str(), detail::json_number(f.value).c_str(),
      detail::json_text(f.unit).c_str(), detail::json_number(f.reference).c_str(),
      detail::json_number(f.ratio).c_str(), detail::json_text(f.goal).c_str(), pass.c_str());
  std::fflush(stdout);
}

// `print_figure` with the ratio worked out from the reference when not given.
inline void print_bench_line(Figure f) {
  if (!f.ratio && f.reference && *f.reference != 0) f.ratio = f.value / *f.reference;
  print_figure(f);
}

// A figure compared with a reference measured in the same run: the ratio
// value / reference must not exceed `max_ratio`.
inline Figure against(std::string figure, double value, std::string unit, double reference,
                      double max_ratio, std::string goal) {
  const double ratio = reference > 0 ? value / reference : NAN;
  return Figure{std::move(figure),
                value,
                std::move(unit),
                reference,
                std::isfinite(ratio) ? std::optional<double>(ratio) : std::nullopt,
                std::move(goal),
                std::isfinite(ratio) ? std::optional<bool>(ratio <= max_ratio) : std::nullopt};
}

inline double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Milliseconds of CPU time the calling thread spends in one call of `fn`:
// for single-threaded work, steadier than the wall clock on a busy machine.
template <class F>
double cpu_ms(F&& fn) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  fn();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
}

// Milliseconds one call of `fn` takes.
template <class F>
double time_ms(F&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace morvane::bench
