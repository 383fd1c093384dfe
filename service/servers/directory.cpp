#include "service/servers/directory.hpp"

#include <fmt/format.h>

#include "platform/compress/gzip.hpp"
#include "platform/http/http_client.hpp"
#include "platform/http/join_url.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/text_input.hpp"
#include "platform/text/utf8.hpp"
#include "service/result/result.hpp"
#include "service/servers/directory_reader.hpp"
#include "service/servers/server_cache.hpp"

namespace morvane::service {

const std::string& server_record_name() { return json::record_name<query::Server>; }

std::expected<DecodedDirectory, std::string> decode_directory(std::string_view gzip_body) {
  // The parser reads up to kReadPadding bytes past the text: the buffer is
  // made with that room, so the text is parsed where it lies.
  constexpr std::size_t kPadding = json::kReadPadding;
  auto bytes = compress::gunzip(gzip_body, DIRECTORY_MAX_TEXT, kPadding);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  DecodedDirectory out;
  // Well-formed text (the usual case) is kept as it is, without a copy; the
  // check is the parser's vectorised one, as the text is megabytes long.
  if (json::is_valid_utf8(*bytes)) {
    out.text = std::move(*bytes);
  } else {
    // Each malformed byte can grow to three: the bound holds for the text.
    const std::size_t size = text::utf8_lossy_size(*bytes);
    if (size > DIRECTORY_MAX_TEXT) {
      return std::unexpected(
          fmt::format("directory text exceeds the limit of {} bytes once its "
                      "malformed UTF-8 is replaced ({} bytes)",
                      DIRECTORY_MAX_TEXT, size));
    }
    out.text.reserve(size + kPadding);
    text::append_utf8_lossy(out.text, *bytes);
  }
  bytes = std::string();
  auto records = read_directory(json::PaddedText{out.text, out.text.capacity()});
  if (!records) return std::unexpected(std::move(records.error().message));
  out.records = std::move(*records);
  return out;
}

rt::awaitable<std::expected<std::string, std::string>> fetch_directory(
    std::string base_url, std::chrono::milliseconds timeout) {
  auto response =
      co_await rt::run_blocking_call(http::http_get, http::join_url(base_url, "/v2/servers"),
                                     timeout, http::HttpLimits{.max_body = DIRECTORY_MAX_BODY});
  if (!response) co_return std::unexpected(std::move(response.error()));

  auto decoded = decode_directory(response->body);
  response->body = std::string();  // the compressed bytes are no longer needed
  if (!decoded) co_return std::unexpected(std::move(decoded.error()));

  // Only a directory that decoded whole reaches the cache.
  co_await server_cache().insert_all(std::move(decoded->records));
  co_return std::move(decoded->text);
}

CommandOutcome directory_answer(std::string text) { return resolve_text(std::move(text)); }

rt::awaitable<CommandOutcome> load_servers(std::string base_url,
                                           std::chrono::milliseconds timeout) {
  auto outcome =
      report_result("load_servers", co_await fetch_directory(std::move(base_url), timeout));
  if (outcome) outcome = directory_answer(std::move(outcome->text));
  co_return outcome;
}

}  // namespace morvane::service
