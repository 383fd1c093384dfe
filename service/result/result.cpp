/*
 * Logs one line for each command outcome and turns it into the page's answer: the JSON text on
 * success, a null rejection on failure.
 */
#include "service/result/result.hpp"

#include "platform/log/log.hpp"

namespace morvane::service {
namespace {

constexpr std::string_view kLogTarget = "morvane::result";

}  // namespace

CommandOutcome report_result(std::string_view name,
                             std::expected<std::string, std::string> outcome) {
  if (outcome) {
    MORVANE_DEBUG(kLogTarget, "{}: OK", name);
    return resolve_json(std::move(*outcome));
  }
  MORVANE_WARN(kLogTarget, "{}: {}", name, outcome.error());
  return reject_null();
}

}  // namespace morvane::service
