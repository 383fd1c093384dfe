// An A2S_INFO reply payload (from its type byte) through parse_info and
// apply_info, and the updated record through the JSON writer and reader.
#include <cmath>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/utf8.hpp"
#include "query/info.hpp"
#include "query/server_update.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

// Each input is the payload bytes handed to parse_info; its result, or its absence, is then
// applied to a fresh Server record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reply = query::parse_info(fuzz::as_bytes(data, size));
  query::Server server;
  server.host = "127.0.0.1";
  // The two mod ids let line-497's check see whether apply_info replaced or cleared the mod list.
  server.mods = std::vector<std::uint32_t>{1, 2};
  if (!reply) {
    (void)query::fmt_a2s_error(reply.error());
    (void)query::debug_a2s_error(reply.error());
    // An empty optional stands for a server that gave no reply, so the record must turn offline
    // with zero players.
    query::apply_info(server, std::nullopt);
    fuzz::check(server.offline && server.players == 0,
                "an absent reply must mark the server offline");
    return 0;
  }
  // Each text field must come out as UTF-8 whatever bytes the payload held.
  for (const std::string* text :
       {&reply->name, &reply->map, &reply->folder, &reply->game, &reply->version}) {
    fuzz::check(text::is_valid_utf8(*text), "parse_info returned a text that is not UTF-8",
                fuzz::hex_prefix(*text));
  }
  if (reply->keywords) {
    fuzz::check(text::is_valid_utf8(*reply->keywords), "keywords are not UTF-8");
  }
  reply->ping = 42;
  // The reply is copied into the optional so the later checks can still compare its counts with
  // the record.
  query::apply_info(server, std::optional<query::InfoReply>(*reply));
  fuzz::check(
      !server.offline && server.players == reply->players && server.slots == reply->max_players,
      "apply_info did not take the reply's counts");
  fuzz::check(text::is_valid_utf8(server.map), "the lower-cased map is not UTF-8",
              fuzz::hex_prefix(server.map));
  fuzz::check(text::is_valid_utf8(server.time), "the time tag is not UTF-8");
  fuzz::check(server.mods && server.mods->size() == 2, "apply_info touched the mod list");

  // The record as the page and the cache see it: written, then read back.
  if (std::isfinite(server.day_factor) && std::isfinite(server.night_factor)) {
    // Only finite factors reach the writer, because it writes non-finite floats as null and they
    // would not read back equal.
    const std::string text = json::to_json(server);
    auto back = json::from_json<query::Server>(text);
    fuzz::check(back.has_value(), "a written Server record does not read back",
                back ? std::string_view() : std::string_view(back.error().message));
    fuzz::check(*back == server, "a Server record changed on its way through JSON", text);
  }
  return 0;
}
