#pragma once
// An HTTP GET whose body is read as text in the charset its Content-Type names.
#include <chrono>
#include <expected>
#include <string>

#include "platform/http/http_client.hpp"

namespace morvane::http {

// http_get, then the body decoded by text::decode_body: a byte-order mark
// decides and is removed, else the Content-Type's charset (UTF-8 when there
// is none or the label is unknown); malformed bytes become U+FFFD. Fails only
// when the request itself fails.
std::expected<std::string, std::string> http_get_text(std::string url,
                                                      std::chrono::milliseconds timeout,
                                                      HttpLimits limits = {});

}  // namespace morvane::http
