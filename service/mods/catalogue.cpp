/*
 * Binds the shared catalogue loader to the mod record, the `load_mods` command name and the
 * "/v1/mods" path.
 */
#include "service/mods/catalogue.hpp"

#include "service/catalogue/load_catalogue.hpp"
#include "service/mods/mod_info.hpp"

namespace morvane::service {

rt::awaitable<CommandOutcome> load_mods(std::string base_url, std::chrono::milliseconds timeout) {
  return load_catalogue<ModInfo>("load_mods", std::move(base_url), "/v1/mods", timeout,
                                 json::FloatForm::Shortest32);
}

}  // namespace morvane::service
