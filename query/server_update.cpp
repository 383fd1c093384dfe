/*
 * Folds query results into a Server record: apply_info rewrites the live fields from an A2S_INFO
 * reply and its keyword tags, and apply_mods replaces only the mod id list from a rules result.
 */
#include "query/server_update.hpp"

#include "query/lowercase.hpp"

namespace morvane::query {

void apply_info(Server& server, const std::optional<InfoReply>& reply) {
  if (!reply) {
    server.players = 0;
    server.queue = 0;
    server.time.clear();
    server.ping.reset();
    server.offline = true;
    return;
  }
  // Absent keywords read as empty text, which still yields one empty tag, so time becomes empty
  // and the other tag fields keep their defaults.
  TagFields tags = read_tags(reply->keywords ? std::string_view(*reply->keywords) : "");
  server.is_1pp = tags.is_1pp;
  server.modded = tags.modded;
  // Both flags come from the same "mod" tag.
  server.is_modded = tags.modded;
  server.queue = tags.queue;
  server.day_factor = tags.day_factor;
  server.night_factor = tags.night_factor;
  server.time = std::move(tags.time);

  server.name = reply->name;
  server.map = to_lower_full(reply->map);
  server.players = reply->players;
  server.slots = reply->max_players;
  server.ping = reply->ping;
  server.is_passworded = reply->visibility;
  server.offline = false;
  // Without a port in the reply, the game port from the directory stays.
  if (reply->port) server.game_port = *reply->port;
}

void apply_mods(Server& server, const std::optional<std::vector<RuleEntry>>& rules) {
  if (!rules) return;
  std::vector<std::uint32_t> ids;
  for (const RuleEntry& entry : *rules) {
    // Rule entries are skipped; Mod ids keep reply order, duplicates included.
    if (const Mod* mod = std::get_if<Mod>(&entry)) ids.push_back(mod->id);
  }
  server.mods = std::move(ids);
}

}  // namespace morvane::query
