// The directory text: one JSON object from server key to `Server` record.
#include <fmt/format.h>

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

std::expected<Directory, ReadError> read_directory(std::string_view text) {
  const simdjson::padded_string padded(text);
  detail::od::parser parser;
  detail::od::document doc;
  if (auto e = parser.iterate(padded).get(doc)) return std::unexpected(detail::iterate_error(padded, e));
  detail::ReadContext context(padded, doc);
  Directory out;
  if (!read_members(context, out)) return std::unexpected(context.error());
  return out;
}

}  // namespace morvane::json
