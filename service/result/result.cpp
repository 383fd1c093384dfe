#include "service/result/result.hpp"

#include "shell/logging/log.hpp"

namespace morvane::service {

CommandOutcome report_result(std::string_view name,
                             std::expected<std::string, std::string> outcome) {
  if (outcome) {
    MORVANE_DEBUG(log::kResultTarget, "{}: OK", name);
    return resolve_json(std::move(*outcome));
  }
  MORVANE_WARN(log::kResultTarget, "{}: {}", name, outcome.error());
  return reject_null();
}

}  // namespace morvane::service
