#pragma once
// The map catalogue: "/v1/maps" of the directory service, a JSON array of
// `MapInfo` records in the charset of its Content-Type.
#include <chrono>
#include <string>

#include "platform/runtime/runtime.hpp"
#include "service/catalogue/timeout.hpp"
#include "service/outcome.hpp"

namespace morvane::service {

// The `load_maps` command: GET base_url + "/v1/maps" (status not examined),
// decode every entry, and answer through report_result with the records as a
// JSON array of objects, each sun time the 32-bit value widened to 64 bits
// (absent, infinite and NaN as null); any failure rejects with null.
rt::awaitable<CommandOutcome> load_maps(std::string base_url,
                                        std::chrono::milliseconds timeout = CATALOGUE_TIMEOUT);

}  // namespace morvane::service
