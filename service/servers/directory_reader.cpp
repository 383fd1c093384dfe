#include "service/servers/directory_reader.hpp"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <memory>
#include <tuple>
#include <utility>

#include "platform/json/reader.hpp"
#include "platform/os/huge_pages.hpp"

namespace morvane::service {
namespace {

namespace od = json::detail::od;

// Parsers kept between loads: their buffers, sized for the last directory,
// stay mapped, so that a reload does not pay their page faults again. A load
// takes one or, when none is free, makes its own; nothing ever waits for a
// parser, so concurrent loads run side by side. One slot per load that can
// usefully overlap; a parser returned to a full shelf is dropped.
class ParserShelf {
 public:
  std::unique_ptr<od::parser> take() {
    for (auto& slot : slots_) {
      if (od::parser* p = slot.exchange(nullptr)) return std::unique_ptr<od::parser>(p);
    }
    return std::make_unique<od::parser>();
  }

  void put_back(std::unique_ptr<od::parser> parser) {
    for (auto& slot : slots_) {
      od::parser* expected = nullptr;
      if (slot.compare_exchange_strong(expected, parser.get())) {
        parser.release();
        return;
      }
    }
  }

  ~ParserShelf() {
    for (auto& slot : slots_) delete slot.exchange(nullptr);
  }

 private:
  std::array<std::atomic<od::parser*>, 2> slots_{};
};

ParserShelf& parser_shelf() {
  static ParserShelf shelf;
  return shelf;
}

bool read_members(json::detail::ReadContext& c, DirectoryRecords& out) {
  od::json_type kind;
  if (auto e = c.doc().type().get(kind)) return c.fail_simdjson(e);
  if (kind != od::json_type::object) {
    const char* at = nullptr;
    if (c.doc().current_location().get(at)) at = nullptr;
    return c.fail(at, fmt::format("invalid type: {}, expected an object of {} records",
                                  json::detail::kind_name(kind), json::record_name<query::Server>));
  }
  // Taken as a value, not as the document's root object: the root object
  // checks up front that the text ends in its closing brace, and would
  // report anything after it as a text that ended early, at its start.
  od::value root;
  if (auto e = c.doc().get_value().get(root)) return c.fail_simdjson(e);
  const bool read = json::detail::for_each_field(
      c, root, [&](std::string_view key, const char*, od::value& value) {
        auto& entry = out.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                       std::forward_as_tuple());
        return json::detail::read_record(c, value, entry.second);
      });
  return read && json::detail::expect_end(c);
}

std::expected<DirectoryRecords, json::ReadError> decode_with(od::parser& parser,
                                                             simdjson::padded_string_view text) {
  od::document doc;
  if (auto e = parser.iterate(text).get(doc))
    return std::unexpected(json::detail::iterate_error(text, e));
  json::detail::ReadContext context(text, doc);
  DirectoryRecords out;
  // A record takes about 500 bytes of text: reserve for records half that
  // size, so that the vector never moves its records while it grows (what
  // is reserved but not used is address space, never touched).
  out.reserve(text.size() / 256 + 1);
  // The half that a directory of such records fills is written whole.
  os::advise_huge_pages(out.data(), out.capacity() / 2 * sizeof(out[0]));
  if (!read_members(context, out)) return std::unexpected(context.error());
  return out;
}

}  // namespace

std::expected<DirectoryRecords, json::ReadError> read_directory(simdjson::padded_string_view text) {
  auto parser = parser_shelf().take();
  auto records = decode_with(*parser, text);
  parser_shelf().put_back(std::move(parser));
  return records;
}

std::expected<DirectoryRecords, json::ReadError> read_directory(std::string_view text) {
  const simdjson::padded_string padded(text);
  return read_directory(simdjson::padded_string_view(padded));
}

}  // namespace morvane::service
