#pragma once
// The one line per figure that scripts/bench collects:
//   BENCH {"figure":...,"value":N,"unit":...,"reference":N|null,"ratio":N|null,"goal":...,"pass":...}
// and the short mode (MORVANE_BENCH_SMOKE=1) that only checks a benchmark runs.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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
  std::string goal;
  std::optional<bool> pass;  // absent: no goal to meet, or not measured here
};

namespace detail {
inline std::string json_text(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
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

inline void print_bench_line(const Figure& f) {
  std::optional<double> ratio;
  if (f.reference && *f.reference != 0) ratio = f.value / *f.reference;
  std::printf("BENCH {\"figure\":%s,\"value\":%s,\"unit\":%s,\"reference\":%s,\"ratio\":%s,"
              "\"goal\":%s,\"pass\":%s}\n",
              detail::json_text(f.figure).c_str(), detail::json_number(f.value).c_str(),
              detail::json_text(f.unit).c_str(), detail::json_number(f.reference).c_str(),
              detail::json_number(ratio).c_str(), detail::json_text(f.goal).c_str(),
              !f.pass ? "null" : (*f.pass ? "true" : "false"));
  std::fflush(stdout);
}

}  // namespace morvane::bench
