#pragma once
// The `refresh` command: queries one cached server again now (A2S_INFO and
// A2S_RULES at the same time), stores the updated record and answers with it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "query/info.hpp"
#include "query/rules.hpp"
#include "service/outcome.hpp"

namespace morvane::service {

// The two A2S queries a refresh makes. The program always uses the real
// ones; tests may put in their own (for example with short time-outs).
struct RefreshQueries {
  using InfoQuery = std::function<rt::awaitable<std::optional<query::InfoReply>>(std::string)>;
  using RulesQuery =
      std::function<rt::awaitable<std::optional<std::vector<query::RuleEntry>>>(std::string)>;
  InfoQuery info = query::query_info;
  RulesQuery rules = query::query_rules;
};

// Looks `addr` up in the server cache: not found, the answer is JSON null
// and nothing is queried. Otherwise both queries run side by side, their
// results (present or absent) are folded into a copy of the record, the copy
// is stored under its own host ":" query_port whatever the queries gave, and
// the answer is that record as a JSON object with 64-bit floats. Never
// rejects and logs nothing.
rt::awaitable<CommandOutcome> refresh(std::string addr, RefreshQueries queries = {});

}  // namespace morvane::service
