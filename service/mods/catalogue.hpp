#pragma once
// The mod catalogue: "/v1/mods" of the directory service, a JSON array of
// `ModInfo` records in the charset of its Content-Type.
#include <chrono>
#include <string>

#include "platform/runtime/runtime.hpp"
#include "service/catalogue/timeout.hpp"
#include "service/outcome.hpp"

namespace morvane::service {

// The `load_mods` command: GET base_url + "/v1/mods" (status not examined),
// decode every entry, and answer through report_result with the records as
// a JSON array of objects; any failure rejects with null and keeps nothing.
rt::awaitable<CommandOutcome> load_mods(std::string base_url,
                                        std::chrono::milliseconds timeout = CATALOGUE_TIMEOUT);

}  // namespace morvane::service
