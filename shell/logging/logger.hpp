#pragma once
// The program's logger, the sink of the logging interface (platform/log):
// every line goes to standard output and then to the daily file
// "logs/%Y-%m-%d.log" (local date at the moment of writing), as
// "[HH:MM:SS.mmm LEVEL] message" with the level right-aligned in 5 columns;
// a per-target filter decides which messages are written.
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

#include "platform/log/log.hpp"

namespace morvane::log {

// The HTTP layers' targets; their messages are switched off.
inline constexpr std::string_view kHttpProtocolTarget = "http::protocol";
inline constexpr std::string_view kHttpClientTarget = "http::client";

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

class Logger final : public Sink {
 public:
  Logger(TargetFilter filter, LoggerOptions options);
  Level highest() const override { return filter_.highest(); }
  bool enabled(Level level, std::string_view target) const override;
  // Writes one line to both outputs (the caller has checked `enabled`); the
  // target is not part of the line.
  void write(Level level, std::string_view target, std::string_view message) override;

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

// Start-up's first step: creates the folder "logs/" in the working folder
// and installs the logger as the process's sink. When the folder cannot be
// created nothing is installed and the program runs without logging;
// returns false then.
bool setup_logging(LoggerOptions options = {});

}  // namespace morvane::log
