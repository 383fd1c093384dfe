#pragma once
// What every fuzz target shares: a check that stops the run with a clear
// message (libFuzzer then keeps the input as a crash), and small helpers for
// reading the fuzzer's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace morvane::fuzz {

[[noreturn]] inline void finding(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "FUZZ FINDING: %s", what);
  if (!detail.empty())
    std::fprintf(stderr, " (%.*s)", static_cast<int>(detail.size()), detail.data());
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

// Aborts with `what` when `ok` is false.
inline void check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) finding(what, detail);
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> as_bytes(const std::uint8_t* data, std::size_t size) {
  return {data, size};
}

// Up to 64 bytes of `s` in hex, for finding messages.
inline std::string hex_prefix(std::string_view s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < 64; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  if (s.size() > 64) out += "...";
  return out;
}

}  // namespace morvane::fuzz

namespace morvane::fuzz {

// A decoding error is written to the log as it is: it must be UTF-8, hold
// no control characters (a terminal escape from a body would reach the
// terminal), and stay short whatever the body held.
inline void check_log_safe(std::string_view message, bool (*is_utf8)(std::string_view)) {
  check(message.size() <= 1024, "a decoding error is longer than 1024 bytes",
        message.substr(0, 200));
  check(is_utf8(message), "a decoding error is not UTF-8", hex_prefix(message));
  for (const char c : message) {
    const auto b = static_cast<unsigned char>(c);
    check(b >= 0x20 && b != 0x7F, "a decoding error holds a control character",
          hex_prefix(message));
  }
}

}  // namespace morvane::fuzz
