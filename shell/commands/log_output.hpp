#pragma once
// Where the log commands write: the process logger under the target
// `morvane`. Tests pass a recorder.
#include <string_view>

#include "platform/log/log.hpp"

namespace morvane::shell {

class LogOutput {
 public:
  virtual ~LogOutput() = default;
  // True when the process-wide maximum level admits `level`.
  virtual bool enabled(log::Level level) = 0;
  virtual void write(log::Level level, std::string_view message) = 0;
};

// The process logger, target `morvane`.
LogOutput& process_log();

}  // namespace morvane::shell
