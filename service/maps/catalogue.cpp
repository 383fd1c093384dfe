#include "service/maps/catalogue.hpp"

#include "service/catalogue/load_catalogue.hpp"
#include "service/maps/map_info.hpp"

namespace morvane::service {

// Sun times go out as their 32-bit values widened to 64 bits.
rt::awaitable<CommandOutcome> load_maps(std::string base_url, std::chrono::milliseconds timeout) {
  return load_catalogue<MapInfo>("load_maps", std::move(base_url), "/v1/maps", timeout,
                                 json::FloatForm::Widened64);
}

}  // namespace morvane::service
