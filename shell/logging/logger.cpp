/*
 * Implements target filtering, line formatting and a logger that sends each line to an optional
 * stream and then to a daily file. write_file names the file by the local date and, under
 * file_mutex_, reopens it when that name changes or an earlier open or write failed; failures go
 * to the error stream, never to the caller.
 */
#include "shell/logging/logger.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace morvane::log {
namespace {

// localtime_r fills the caller's tm rather than a shared static buffer, so concurrent writers do
// not overwrite each other's result.
std::tm local_tm(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

void TargetFilter::set(std::string name, Level level) {
  for (auto& [n, l] : rules_) {
    if (n == name) {
      l = level;
      return;
    }
  }
  rules_.emplace_back(std::move(name), level);
}

Level TargetFilter::level_for(std::string_view target) const {
  // The target itself, then each prefix ending before a "::", longest first.
  for (std::string_view t = target;;) {
    for (const auto& [name, level] : rules_) {
      if (name == t) return level;
    }
    // For "morvane::game::x" the search tries that name, then "morvane::game", then "morvane", and
    // falls to the default when none has a rule.
    const auto cut = t.rfind("::");
    if (cut == std::string_view::npos) return default_;
    t = t.substr(0, cut);
  }
}

// The numeric maximum over the default and every rule; with default_filter's Trace default, its
// two Off rules leave it at Trace.
Level TargetFilter::highest() const {
  Level h = default_;
  for (const auto& rule : rules_) {
    if (static_cast<int>(rule.second) > static_cast<int>(h)) h = rule.second;
  }
  return h;
}

std::string log_format(Level level, std::chrono::system_clock::time_point when,
                       std::string_view message) {
  const std::tm tm = local_tm(when);
  // Before the epoch the count is negative and % keeps the sign: -1500 ms leaves -500, which the
  // correction below prints as 500.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  return fmt::format("[{:02}:{:02}:{:02}.{:03} {:>5}] {}", tm.tm_hour, tm.tm_min, tm.tm_sec,
                     ms < 0 ? ms + 1000 : ms, level_name(level), message);
}

Logger::Logger(TargetFilter filter, LoggerOptions options)
    : filter_(std::move(filter)), options_(std::move(options)) {}

// Off never passes; lower numbers are more severe, so Debug (4) is refused for a target whose rule
// is Info (3).
bool Logger::enabled(Level level, std::string_view target) const {
  return level != Level::Off &&
         static_cast<int>(level) <= static_cast<int>(filter_.level_for(target));
}

void Logger::write(Level level, std::string_view /*target*/, std::string_view message) {
  const auto when = options_.clock();
  std::string line = log_format(level, when, message);
  line.push_back('\n');
  if (options_.out != nullptr) {
    // One call per line: stdio locks the stream for its duration.
    std::fwrite(line.data(), 1, line.size(), options_.out);
    std::fflush(options_.out);
  }
  // The file is chosen by the date at the moment of writing, read anew.
  write_file(line, options_.clock());
}

void Logger::write_file(const std::string& line, std::chrono::system_clock::time_point when) {
  const std::tm tm = local_tm(when);
  char name[32];
  std::strftime(name, sizeof name, "%Y-%m-%d.log", &tm);
  const std::filesystem::path path = options_.folder / name;

  std::lock_guard lock(file_mutex_);
  // A new date, or a file_ left null by a failed open or write, forces a reopen; after a failed
  // open every later line retries and reports again.
  if (file_ == nullptr || path != file_name_) {
    if (file_ != nullptr) std::fclose(file_);
    // Close-on-exec ("e"): the programs this process starts get no handle
    // on its log.
    file_ = std::fopen(path.c_str(), "abe");
    file_name_ = path;
    if (file_ == nullptr) {
      if (options_.err) {
        std::fprintf(options_.err, "morvane: cannot open log file %s: %s\n", path.c_str(),
                     std::strerror(errno));
      }
      return;
    }
  }
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    if (options_.err) {
      std::fprintf(options_.err, "morvane: cannot write log file %s: %s\n", path.c_str(),
                   std::strerror(errno));
    }
    // Reopen at the next line.
    std::fclose(file_);
    file_ = nullptr;
  }
}

TargetFilter default_filter() {
  TargetFilter filter(Level::Trace);
  filter.set(std::string(kHttpProtocolTarget), Level::Off);
  filter.set(std::string(kHttpClientTarget), Level::Off);
  return filter;
}

bool setup_logging(LoggerOptions options) {
  std::error_code ec;
  std::filesystem::create_directories(options.folder, ec);
  // The is_directory check also refuses a folder path that exists as a regular file; either
  // failure installs nothing.
  if (ec || !std::filesystem::is_directory(options.folder, ec)) return false;
  install(std::make_unique<Logger>(default_filter(), std::move(options)));
  return true;
}

}  // namespace morvane::log
