#pragma once
// A blocking HTTP GET over libcurl. Callers on the asynchronous runtime run it
// on the blocking pool (rt::run_blocking).
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace morvane::http {

struct HttpLimits {
  // The body is read whole into memory; beyond this many bytes the request
  // fails. Callers with smaller bodies set their own, smaller bound.
  std::size_t max_body = std::size_t{100} << 20;
};

struct HttpResponse {
  long status = 0;           // as received; the program never judges it
  std::string content_type;  // the Content-Type value, empty when the header is missing
  std::string body;          // the body bytes exactly as received
};

// GETs `url` with a client made for this call alone: `timeout` covers the
// whole request (connecting, sending, the status, headers and the entire body);
// redirects are followed (at most 10); the request and its redirects use http
// or https only; proxies come from the environment; the request carries only
// libcurl's default headers (no Accept-Encoding, so the body comes back as the
// server sent it). The error is libcurl's text, or names the refused scheme.
std::expected<HttpResponse, std::string> http_get(std::string url,
                                                  std::chrono::milliseconds timeout,
                                                  HttpLimits limits = {});

}  // namespace morvane::http
