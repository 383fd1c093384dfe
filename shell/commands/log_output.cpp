/*
 * Adapts the process-wide log functions to LogOutput under the target kTarget; process_log hands
 * out one function-local static instance, built on first call.
 */
#include "shell/commands/log_output.hpp"

namespace morvane::shell {

namespace {

class ProcessLog final : public LogOutput {
 public:
  bool enabled(log::Level level) override { return log::enabled(level, log::kTarget); }
  void write(log::Level level, std::string_view message) override {
    log::write(level, log::kTarget, message);
  }
};

}  // namespace

LogOutput& process_log() {
  static ProcessLog log;
  return log;
}

}  // namespace morvane::shell
