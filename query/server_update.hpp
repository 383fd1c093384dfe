#pragma once
// Folding query results into a Server record.
#include <optional>
#include <vector>

#include "query/info.hpp"
#include "query/rules.hpp"
#include "query/server.hpp"
#include "query/tags.hpp"

namespace morvane::query {

// An absent reply marks the server offline (players, queue, time and ping
// cleared); a present one sets name, lower-cased map, players, slots,
// password flag, ping, the tag fields, and the game port when the reply
// carries it. Directory-only fields and mods are never touched.
void apply_info(Server& server, const std::optional<InfoReply>& reply);

// A present rules result replaces `mods` with the ids of its Mod entries (an
// empty list when it has none); an absent one leaves the record as it is.
void apply_mods(Server& server, const std::optional<std::vector<RuleEntry>>& rules);

}  // namespace morvane::query
