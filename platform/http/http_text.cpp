/*
 * Fetches with http_get, then decodes the body by its Content-Type with text::decode_body, so only
 * a failed request returns an error, carrying http_get's own text.
 */
#include "platform/http/http_text.hpp"

#include "platform/text/charset.hpp"

namespace morvane::http {

std::expected<std::string, std::string> http_get_text(std::string url,
                                                      std::chrono::milliseconds timeout,
                                                      HttpLimits limits) {
  auto response = http_get(std::move(url), timeout, limits);
  if (!response) return std::unexpected(std::move(response.error()));
  return text::decode_body(response->body, response->content_type);
}

}  // namespace morvane::http
