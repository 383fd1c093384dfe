// The directory text: one JSON object from server key to `Server` record.
#include <fmt/format.h>

#include <mutex>

#include "platform/json/reader.hpp"

namespace morvane::json {
namespace {

using Directory = std::vector<std::pair<std::string, query::Server>>;

bool read_members(detail::ReadContext& c, Directory& out) {
  namespace od = detail::od;
  od::json_type kind;
  if (auto e = c.doc().type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::object) {
    const char* at = nullptr;
    if (c.doc().current_location().get(at)) at = nullptr;
    return c.fail(at, fmt::format("invalid type: {}, expected an object of {} records",
                                  detail::kind_name(kind), record_name<query::Server>));
  }
  od::object object;
  if (auto e = c.doc().get_object().get(object)) return c.fail_simdjson(e);
  for (auto item : object) {
    od::field field;
    if (auto e = std::move(item).get(field)) return c.fail_simdjson(e);
    const char* key_at = field.key().raw() - 1;
    std::string_view key;
    if (field.unescaped_key().get(key)) return c.fail(key_at, "invalid string escape");
    auto& entry = out.emplace_back(std::string(key), query::Server{});
    if (!detail::read_record(c, field.value(), entry.second)) return false;
  }
  return detail::expect_end(c);
}

}  // namespace

std::expected<Directory, ReadError> read_directory(simdjson::padded_string_view text) {
  // One parser for every directory load: its buffers are sized for the last
  // directory and stay warm, so a reload does not pay their page faults
  // again. The lock is held for the CPU-bound decode only.
  static std::mutex parser_mutex;
  static detail::od::parser parser;
  std::lock_guard lock(parser_mutex);
  detail::od::document doc;
  if (auto e = parser.iterate(text).get(doc)) return std::unexpected(detail::iterate_error(text, e));
  detail::ReadContext context(text, doc);
  Directory out;
  // A record takes a few hundred bytes of text: reserve so the vector is
  // not copied over and over while it grows.
  out.reserve(text.size() / 512 + 1);
  if (!read_members(context, out)) return std::unexpected(context.error());
  return out;
}

std::expected<Directory, ReadError> read_directory(std::string_view text) {
  const simdjson::padded_string padded(text);
  return read_directory(simdjson::padded_string_view(padded));
}

}  // namespace morvane::json
