#include "query/rules.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/runtime/runtime.hpp"
#include "platform/text/utf8.hpp"
#include "query/a2s_client.hpp"
#include "query/byte_reader.hpp"
#include "query/mod_blob.hpp"

namespace morvane::query {
namespace {

constexpr std::uint8_t kTypeA = 0x41;
constexpr std::uint8_t kTypeE = 0x45;

std::string lossy(std::span<const std::uint8_t> bytes) {
  return text::utf8_lossy(std::span<const unsigned char>(bytes.data(), bytes.size()));
}

// Checks the type byte and the length of a reply that must carry at least
// `min_len` bytes (type byte included).
std::expected<void, A2SError> check_reply(std::span<const std::uint8_t> payload,
                                          std::size_t min_len) {
  if (payload.empty()) return std::unexpected(A2SError::unexpected_eof());
  if (payload[0] != kTypeA && payload[0] != kTypeE) {
    return std::unexpected(A2SError::simple(A2SError::Kind::InvalidResponse));
  }
  if (payload.size() < min_len) return std::unexpected(A2SError::unexpected_eof());
  return {};
}

}  // namespace

std::expected<std::vector<RuleEntry>, A2SError> decode_rules_reply(
    std::span<const std::uint8_t> payload) {
  if (auto ok = check_reply(payload, 3); !ok) return std::unexpected(ok.error());
  const std::size_t count = std::size_t{payload[1]} | std::size_t{payload[2]} << 8;
  std::vector<RuleEntry> entries;
  if (count == 0) return entries;

  // The count comes from outside; reserve only what the payload can hold.
  entries.reserve(std::min(count, payload.size()));
  ByteReader reader(payload.subspan(3));
  std::size_t blob_header = 4;
  std::uint8_t mods = 0;
  std::uint8_t total = 0;
  Bytes blob;
  Bytes value;
  for (std::size_t index = 0; index < count; ++index) {
    const auto key = reader.take_until_zero();
    const auto raw_value = reader.take_until_zero();
    // The chunk total comes from the first key, so a rule's kind is known
    // before its value is unescaped: chunk values go straight into the blob.
    if (index == 0) total = chunk_total(key);
    const bool chunk = is_chunk_rule(key, total);
    std::span<const std::uint8_t> unescaped;
    if (chunk) {
      const std::size_t start = blob.size();
      unescape_value_into(raw_value, blob);
      unescaped = std::span<const std::uint8_t>(blob).subspan(start);
    } else {
      value.clear();
      unescape_value_into(raw_value, value);
      unescaped = value;
    }
    if (index == 0) {
      blob_header = header_len(unescaped);
      mods = mod_count(unescaped, blob_header);
    }
    if (!chunk) entries.emplace_back(Rule{lossy(key), lossy(value)});
  }

  if (mods != 0) {
    auto decoded = decode_mod_blob(blob, blob_header, mods);
    if (!decoded) return std::unexpected(decoded.error());
    for (Mod& mod : *decoded) entries.emplace_back(std::move(mod));
  }
  return entries;
}

std::expected<std::vector<RuleEntry>, A2SError> fetch_rules(std::string addr) {
  // The client (and its socket) lives until this function returns, on every path.
  auto client = A2SClient::open();
  if (!client) return std::unexpected(client.error());

  Bytes request(std::begin(kRulesRequest), std::end(kRulesRequest));
  auto first = client->send_request(request, addr);
  if (!first) return std::unexpected(first.error());
  if (auto ok = check_reply(*first, 5); !ok) return std::unexpected(ok.error());

  // Either type carries the challenge in bytes 1 to 4; it goes back unchanged.
  std::copy_n(first->begin() + 1, 4, request.begin() + 5);
  auto second = client->send_request(request, addr);
  if (!second) return std::unexpected(second.error());
  return decode_rules_reply(*second);
}

namespace {

std::optional<std::vector<RuleEntry>> fetch_rules_or_none(std::string addr) {
  auto rules = fetch_rules(std::move(addr));
  if (!rules) return std::nullopt;
  return std::move(*rules);
}

}  // namespace

boost::asio::awaitable<std::optional<std::vector<RuleEntry>>> query_rules(std::string addr) {
  return rt::run_blocking_query(&fetch_rules_or_none, std::move(addr));
}

}  // namespace morvane::query
