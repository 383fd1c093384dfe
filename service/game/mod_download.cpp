/*
 * Serialises the id and percentage as a two-element JSON array and broadcasts it under the
 * mod_download event.
 */
#include "service/game/mod_download.hpp"

#include <utility>

#include "platform/json/writer.hpp"

namespace morvane::service {

void emit_mod_download(AppHandle& app, std::uint64_t id, float percent) {
  app.emit_all(kModDownloadEvent,
               json::to_json(std::pair{id, percent}, json::FloatForm::Shortest32));
}

}  // namespace morvane::service
