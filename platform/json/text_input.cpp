/*
 * Ties the parser-free header to simdjson: it owns the parser's buffers, matches the padding to
 * simdjson's and checks UTF-8.
 */
#include "platform/json/text_input.hpp"

#include <simdjson.h>

#include "platform/json/read_context.hpp"

namespace morvane::json {

static_assert(kReadPadding == simdjson::SIMDJSON_PADDING);

Parser::Parser() : impl_(std::make_unique<Impl>()) {}
Parser::~Parser() = default;

bool is_valid_utf8(std::string_view bytes) {
  return simdjson::validate_utf8(bytes.data(), bytes.size());
}

}  // namespace morvane::json
