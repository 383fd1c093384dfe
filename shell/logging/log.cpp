// Placeholder until the daily-file logger lands: writes nothing.
#include "shell/logging/log.hpp"

namespace morvane::log {
bool enabled(Level, std::string_view) { return false; }
void write(Level, std::string_view, std::string_view) {}
}  // namespace morvane::log
