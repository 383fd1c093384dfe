#include "platform/log/log.hpp"

#include <atomic>

namespace morvane::log {
namespace {

// Off until a sink is installed: every message tests this first.
std::atomic<int> g_max_level{0};
std::atomic<Sink*> g_sink{nullptr};

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
    case Level::Off:
      break;
  }
  return "OFF";
}

void install(std::unique_ptr<Sink> sink) {
  if (!sink) return;
  const Level highest = sink->highest();
  // Sinks live until the process ends; an earlier one is kept alive too,
  // because another thread may still be inside it.
  g_sink.store(sink.release(), std::memory_order_release);
  g_max_level.store(static_cast<int>(highest), std::memory_order_release);
}

bool enabled(Level level, std::string_view target) {
  if (static_cast<int>(level) > g_max_level.load(std::memory_order_relaxed)) return false;
  const Sink* sink = g_sink.load(std::memory_order_acquire);
  return sink != nullptr && sink->enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (Sink* sink = g_sink.load(std::memory_order_acquire)) sink->write(level, target, message);
}

}  // namespace morvane::log
