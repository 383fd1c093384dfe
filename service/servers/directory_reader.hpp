#pragma once
// The directory text's reader: one JSON object whose members map a server
// key to a `Server` record, read by the strict record reader.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/read_error.hpp"
#include "platform/json/text_input.hpp"
#include "query/server.hpp"

namespace morvane::service {

using DirectoryRecords = std::vector<std::pair<std::string, query::Server>>;

// Decodes the directory text. The pairs keep the text's member order,
// repeated names included, so that inserting them in order lets the later
// record win. Only white space may follow the object.
std::expected<DirectoryRecords, json::ReadError> read_directory(std::string_view text);
// The same over a text whose buffer already has the reader's padding past
// its end, so that it is parsed in place without a copy.
std::expected<DirectoryRecords, json::ReadError> read_directory(json::PaddedText text);

}  // namespace morvane::service
