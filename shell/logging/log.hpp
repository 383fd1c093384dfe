#pragma once
// The process-wide logger. `MORVANE_LOG` tests the level and the target's
// filter before the message is formatted, so a disabled line builds nothing.
//
// Every line goes to standard output and then to the daily file
// "logs/%Y-%m-%d.log" (local date at the moment of writing), as
// "[HH:MM:SS.mmm LEVEL] message" with the level right-aligned in 5 columns.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

inline constexpr std::string_view kTarget = "morvane";
inline constexpr std::string_view kResultTarget = "morvane::result";
inline constexpr std::string_view kGameTarget = "morvane::game";
// The HTTP layers' targets; their messages are switched off.
inline constexpr std::string_view kHttpProtocolTarget = "http::protocol";
inline constexpr std::string_view kHttpClientTarget = "http::client";

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Off).
std::string_view level_name(Level level);

using Clock = std::function<std::chrono::system_clock::time_point()>;

struct LoggerOptions {
  // The folder of the daily files; relative paths resolve against the
  // working folder at the moment of each write.
  std::filesystem::path folder = "logs";
  Clock clock = [] { return std::chrono::system_clock::now(); };
  // Standard output; tests may pass another stream (or nullptr for none).
  std::FILE* out = stdout;
  // Where failures of the daily file are reported.
  std::FILE* err = stderr;
};

// Per-target level rules. A rule applies to its target and to every target
// below it ("name::..."); the longest matching name wins.
class TargetFilter {
 public:
  explicit TargetFilter(Level default_level) : default_(default_level) {}
  // Adds a rule, replacing an earlier rule for the same name.
  void set(std::string name, Level level);
  Level level_for(std::string_view target) const;
  // The most verbose level any message can pass.
  Level highest() const;

 private:
  Level default_;
  std::vector<std::pair<std::string, Level>> rules_;
};

// The line without its line feed: "[HH:MM:SS.mmm LEVEL] message".
std::string log_format(Level level, std::chrono::system_clock::time_point when,
                       std::string_view message);

class Logger {
 public:
  Logger(TargetFilter filter, LoggerOptions options);
  bool enabled(Level level, std::string_view target) const;
  // Writes one line to both outputs (the caller has checked `enabled`).
  void write(Level level, std::string_view message);
  Level highest() const { return filter_.highest(); }

 private:
  void write_file(const std::string& line, std::chrono::system_clock::time_point when);

  TargetFilter filter_;
  LoggerOptions options_;
  std::mutex file_mutex_;  // guards file_ and file_name_, from name check to flush
  std::FILE* file_ = nullptr;
  std::filesystem::path file_name_;
};

// The program's configuration: Trace by default, the two HTTP targets Off.
TargetFilter default_filter();

// Creates the folder "logs/" in the working folder and installs the
// process-wide logger. When the folder cannot be created nothing is
// installed and the program runs without logging; returns false then.
bool setup_logging(LoggerOptions options = {});

// Installs `logger` as the process-wide logger (start-up and tests).
void install(std::unique_ptr<Logger> logger);

// True when a line at `level` for `target` would be written.
bool enabled(Level level, std::string_view target);
// Writes one line through the process-wide logger (call through MORVANE_LOG).
void write(Level level, std::string_view target, std::string_view message);

}  // namespace morvane::log

#define MORVANE_LOG(level, target, ...)                                      \
  do {                                                                       \
    if (::morvane::log::enabled((level), (target)))                          \
      ::morvane::log::write((level), (target), ::fmt::format(__VA_ARGS__));  \
  } while (0)

#define MORVANE_ERROR(target, ...) MORVANE_LOG(::morvane::log::Level::Error, target, __VA_ARGS__)
#define MORVANE_WARN(target, ...) MORVANE_LOG(::morvane::log::Level::Warn, target, __VA_ARGS__)
#define MORVANE_INFO(target, ...) MORVANE_LOG(::morvane::log::Level::Info, target, __VA_ARGS__)
#define MORVANE_DEBUG(target, ...) MORVANE_LOG(::morvane::log::Level::Debug, target, __VA_ARGS__)
#define MORVANE_TRACE(target, ...) MORVANE_LOG(::morvane::log::Level::Trace, target, __VA_ARGS__)
