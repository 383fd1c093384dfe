#pragma once
// The process-wide logger. `MORVANE_LOG` tests the level before the message
// is formatted, so a disabled line costs one comparison and builds nothing.
#include <fmt/format.h>

#include <string_view>

namespace morvane::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

inline constexpr std::string_view kTarget = "morvane";
inline constexpr std::string_view kResultTarget = "morvane::result";
inline constexpr std::string_view kGameTarget = "morvane::game";

// True when a line at `level` for `target` would be written.
bool enabled(Level level, std::string_view target);
// Writes one line (no check of the level; call through MORVANE_LOG).
void write(Level level, std::string_view target, std::string_view message);

}  // namespace morvane::log

#define MORVANE_LOG(level, target, ...)                                                    \
  do {                                                                                     \
    if (::morvane::log::enabled((level), (target)))                                       \
      ::morvane::log::write((level), (target), ::fmt::format(__VA_ARGS__));               \
  } while (0)

#define MORVANE_ERROR(target, ...) MORVANE_LOG(::morvane::log::Level::Error, target, __VA_ARGS__)
#define MORVANE_WARN(target, ...) MORVANE_LOG(::morvane::log::Level::Warn, target, __VA_ARGS__)
#define MORVANE_INFO(target, ...) MORVANE_LOG(::morvane::log::Level::Info, target, __VA_ARGS__)
#define MORVANE_DEBUG(target, ...) MORVANE_LOG(::morvane::log::Level::Debug, target, __VA_ARGS__)
#define MORVANE_TRACE(target, ...) MORVANE_LOG(::morvane::log::Level::Trace, target, __VA_ARGS__)
