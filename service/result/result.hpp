#pragma once
// The common last step of the fallible commands: one log line about the
// outcome, and the answer to the page (the JSON value, or a null rejection).
#include <expected>
#include <string>
#include <string_view>

#include "service/outcome.hpp"

namespace morvane::service {

// `outcome` holds the success value already written as JSON text, or the
// error's display text. Success: Debug "name: OK"; failure: Warn
// "name: " + text and a rejection with null. Both under `morvane::result`.
CommandOutcome report_result(std::string_view name,
                             std::expected<std::string, std::string> outcome);

}  // namespace morvane::service
