#pragma once
// The A2S_RULES query: the server's ordinary rules, and the DayZ mod list
// that the server packs into "chunk" rules (see mod_blob.hpp).
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "query/a2s_error.hpp"
#include "query/bytes.hpp"

namespace morvane::query {

// An ordinary rule. Both texts are lossy UTF-8; the value is unescaped.
struct Rule {
  std::string key;
  std::string value;
  bool operator==(const Rule&) const = default;
};

// A Workshop mod from the mod list. The name is always valid UTF-8 and
// never holds a backspace, tab, line feed, form feed or carriage return.
struct Mod {
  std::uint32_t id = 0;
  std::string name;
  bool operator==(const Mod&) const = default;
};

using RuleEntry = std::variant<Rule, Mod>;

// The first A2S_RULES request, with the "no challenge yet" value FF FF FF FF.
inline constexpr std::uint8_t kRulesRequest[9] = {0xFF, 0xFF, 0xFF, 0xFF, 0x56,
                                                  0xFF, 0xFF, 0xFF, 0xFF};

// Decodes the second reply payload (type byte, rule count, rules): all Rule
// entries first in reply order, then the Mod entries of the mod list.
std::expected<std::vector<RuleEntry>, A2SError> decode_rules_reply(
    std::span<const std::uint8_t> payload);

// Blocking: the two-request rules conversation with `addr` ("host:port").
std::expected<std::vector<RuleEntry>, A2SError> fetch_rules(std::string addr);

// Runs fetch_rules on the blocking pool; absent on any failure.
boost::asio::awaitable<std::optional<std::vector<RuleEntry>>> query_rules(std::string addr);

}  // namespace morvane::query
