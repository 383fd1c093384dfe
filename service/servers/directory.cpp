#include "service/servers/directory.hpp"

#include <simdjson.h>

#include "platform/compress/gzip.hpp"
#include "platform/http/http_client.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/utf8.hpp"
#include "service/result/result.hpp"
#include "service/servers/server_cache.hpp"

namespace morvane::service {
namespace {

std::string endpoint(std::string_view base_url, std::string_view path) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url) + std::string(path);
}

}  // namespace

const std::string& server_record_name() { return json::record_name<query::Server>; }

std::expected<DecodedDirectory, std::string> decode_directory(std::string_view gzip_body) {
  auto bytes = compress::gunzip(gzip_body);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  DecodedDirectory out;
  // Well-formed text (the usual case) is kept as it is, without a copy; the
  // check is simdjson's vectorised one, as the text is megabytes long.
  const bool valid = simdjson::validate_utf8(bytes->data(), bytes->size());
  out.text = valid ? std::move(*bytes) : text::utf8_lossy(*bytes);
  // Parse in place: make room for the parser's padding past the text
  // (rarely a reallocation: the decompressed buffer has grown in steps).
  out.text.reserve(out.text.size() + simdjson::SIMDJSON_PADDING);
  auto records = json::read_directory(
      simdjson::padded_string_view(out.text.data(), out.text.size(), out.text.capacity()));
  if (!records) return std::unexpected(std::move(records.error().message));
  out.records = std::move(*records);
  return out;
}

rt::awaitable<std::expected<std::string, std::string>> fetch_directory(
    std::string base_url, std::chrono::milliseconds timeout) {
  // A named job: GCC 12 may destroy a capturing temporary inside a co_await
  // expression twice.
  auto job = [url = endpoint(base_url, "/v2/servers"), timeout]() mutable {
    return http::http_get(std::move(url), timeout);
  };
  auto response = co_await rt::run_blocking(std::move(job));
  if (!response) co_return std::unexpected(std::move(response.error()));

  auto decoded = decode_directory(response->body);
  response->body = std::string();  // the compressed bytes are no longer needed
  if (!decoded) co_return std::unexpected(std::move(decoded.error()));

  // Only a directory that decoded whole reaches the cache.
  ServerCache& cache = server_cache();
  for (auto& [key, server] : decoded->records) {
    co_await cache.insert(std::move(key), std::move(server));
  }
  co_return std::move(decoded->text);
}

rt::awaitable<CommandOutcome> load_servers(std::string base_url,
                                           std::chrono::milliseconds timeout) {
  auto text = co_await fetch_directory(std::move(base_url), timeout);
  std::expected<std::string, std::string> answer;
  if (text) {
    answer = json::to_json(*text);  // the page receives the text as one JSON string
  } else {
    answer = std::unexpected(std::move(text.error()));
  }
  co_return report_result("load_servers", std::move(answer));
}

}  // namespace morvane::service
