#pragma once
// The process-wide logging interface that every layer writes to. A message
// has a level, a target (the writer's name, "morvane" or "morvane::<module>")
// and a text; it goes to the one sink installed for the process, and
// nowhere while none is. `MORVANE_LOG` asks the sink whether the level and
// target are enabled before the message is formatted, so a disabled line
// builds nothing.
//
// The program's sink is the logger of shell/logging (the line layout, the
// per-target filter and the daily file), installed as start-up's first step.
#include <fmt/format.h>

#include <memory>
#include <string_view>

namespace morvane::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Off).
std::string_view level_name(Level level);

// The program's own target; a module may log under "morvane::<module>".
inline constexpr std::string_view kTarget = "morvane";

// Where the messages go.
class Sink {
 public:
  virtual ~Sink() = default;
  // The most verbose level the sink takes for any target; read once, when
  // the sink is installed, for the quick test before every message.
  virtual Level highest() const = 0;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  // One message, already tested with `enabled`; called from any thread.
  virtual void write(Level level, std::string_view target, std::string_view message) = 0;
};

// Installs `sink` for the rest of the process (start-up and tests). A sink
// that is replaced stays alive, since another thread may still be inside it.
void install(std::unique_ptr<Sink> sink);

// True when a message at `level` for `target` would be written.
bool enabled(Level level, std::string_view target);
// Hands one message to the installed sink (call through MORVANE_LOG).
void write(Level level, std::string_view target, std::string_view message);

}  // namespace morvane::log

#define MORVANE_LOG(level, target, ...)                                     \
  do {                                                                      \
    if (::morvane::log::enabled((level), (target)))                         \
      ::morvane::log::write((level), (target), ::fmt::format(__VA_ARGS__)); \
  } while (0)

#define MORVANE_ERROR(target, ...) MORVANE_LOG(::morvane::log::Level::Error, target, __VA_ARGS__)
#define MORVANE_WARN(target, ...) MORVANE_LOG(::morvane::log::Level::Warn, target, __VA_ARGS__)
#define MORVANE_INFO(target, ...) MORVANE_LOG(::morvane::log::Level::Info, target, __VA_ARGS__)
#define MORVANE_DEBUG(target, ...) MORVANE_LOG(::morvane::log::Level::Debug, target, __VA_ARGS__)
#define MORVANE_TRACE(target, ...) MORVANE_LOG(::morvane::log::Level::Trace, target, __VA_ARGS__)
