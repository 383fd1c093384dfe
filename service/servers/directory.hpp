#pragma once
// The server directory: "/v2/servers" of the directory service, a gzip body
// holding one JSON object from Server key to `Server` record. Loading it fills
// the server cache and hands the text itself to the page.
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "query/server.hpp"
#include "service/outcome.hpp"

namespace morvane::service {

// The whole request, body included, must finish within this time.
inline constexpr std::chrono::milliseconds DIRECTORY_TIMEOUT{300'000};

// Bounds on what one load holds. 10,000 servers are about 5 MB of text and
// 0.7 MB of gzip; the bounds leave room for twenty times that. The text bound
// holds both for the decompressed bytes and for the text once malformed UTF-8
// is replaced (which can triple it).
inline constexpr std::size_t DIRECTORY_MAX_BODY = std::size_t{100} << 20;
inline constexpr std::size_t DIRECTORY_MAX_TEXT = std::size_t{100} << 20;

// The record's name in decoding errors: "struct Server".
const std::string& server_record_name();

// A directory body decoded but not yet stored: the text (lossy UTF-8, a
// byte-order mark kept) and the records in the text's member order.
struct DecodedDirectory {
  std::string text;
  std::vector<std::pair<std::string, query::Server>> records;
};

// gunzip (first member, trailer checked), lossy UTF-8, and the strict decoding
// of every record. The error is the gzip decoder's or the JSON reader's text,
// or says which bound the text passed.
std::expected<DecodedDirectory, std::string> decode_directory(std::string_view gzip_body);

// GETs base_url + "/v2/servers" (status not examined), decodes the whole body
// and only then stores every record in the server cache under its member name,
// one lock period per entry; a later repeated name wins. Any failure leaves
// the cache as it was. The result is the directory text.
rt::awaitable<std::expected<std::string, std::string>> fetch_directory(
    std::string base_url, std::chrono::milliseconds timeout = DIRECTORY_TIMEOUT);

// The success answer of `load_servers`: the directory text itself, handed over
// raw, so that it is quoted only where its delivery needs it (the page
// receives it as one JSON string).
CommandOutcome directory_answer(std::string text);

// The `load_servers` command: fetch_directory through report_result; success
// resolves with directory_answer, failure rejects with null.
rt::awaitable<CommandOutcome> load_servers(std::string base_url,
                                           std::chrono::milliseconds timeout = DIRECTORY_TIMEOUT);

}  // namespace morvane::service
