#include "platform/http/http_client.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/text/debug_quote.hpp"

namespace morvane::http {
namespace {

// curl_global_init is not thread-safe in every libcurl build; run it once.
bool global_init() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

struct EasyCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct BodySink {
  std::string* body;
  std::size_t max_body;
  bool overflow = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  if (n > sink->max_body - sink->body->size()) {
    sink->overflow = true;
    return 0;  // makes libcurl abort the transfer with CURLE_WRITE_ERROR
  }
  sink->body->append(data, n);
  return n;
}

// libcurl's own sockets are inherited by every program this one starts (the
// game, a shell command); opened here, they are closed on exec.
curl_socket_t open_cloexec_socket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::string too_large(std::size_t max_body) {
  return "response body exceeds the limit of " + std::to_string(max_body) + " bytes";
}

// The schemes a request and its redirects may use.
constexpr const char* kSchemes = "http,https";

// How much of a refused scheme an error shows, as of every outside value.
constexpr std::size_t kMaxShownScheme = 64;

// The Location of the response that libcurl read last: a redirect to a
// scheme libcurl does not know (ws, javascript) is refused before the
// effective address moves to it, so only the header names that scheme.
struct LastLocation {
  std::string value;
};

std::size_t read_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* last = static_cast<LastLocation*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    last->value.clear();  // the status line of the next response
  } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
    std::string_view value = line.substr(9);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    last->value.assign(value);
  }
  return n;
}

// The scheme of `url`, the text before its first colon, escaped and cut as
// an error shows a value from outside.
std::string shown_scheme(std::string_view url) {
  return text::debug_escaped(url.substr(0, url.find(':')), kMaxShownScheme);
}

// The error of a transfer that libcurl refused for its scheme, naming the
// scheme that was asked for: by the redirect's Location after a redirect,
// by the address otherwise.
std::string scheme_refused(CURL* c, const LastLocation& location) {
  long redirects = 0;
  char* url = nullptr;
  curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &url);
  const std::string_view asked = redirects > 0 && !location.value.empty()
                                     ? std::string_view(location.value)
                                 : url != nullptr ? std::string_view(url)
                                                  : std::string_view();
  const std::string which = "another scheme (" + shown_scheme(asked) + ")";
  if (redirects > 0) return "refused a redirect to " + which + ": only http and https are followed";
  return "refused a request for " + which + ": only http and https are fetched";
}

}  // namespace

std::expected<HttpResponse, std::string> http_get(std::string url,
                                                  std::chrono::milliseconds timeout,
                                                  HttpLimits limits) {
  if (!global_init()) return std::unexpected(std::string("cannot initialise libcurl"));
  // Declared before the handle, so that they outlive it: libcurl holds
  // pointers to both until the handle is cleaned up.
  HttpResponse response;
  BodySink sink{&response.body, limits.max_body};
  char error_buffer[CURL_ERROR_SIZE] = {};
  LastLocation location;

  std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("cannot create an HTTP client"));
  CURL* c = easy.get();

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(timeout.count())));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // The request and every redirect stay on http and https: libcurl would
  // otherwise fetch ftp, dict, gopher and other addresses, and follow a
  // Location to ftp. A libcurl that cannot be held to them is not used.
  if (curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, kSchemes) != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, kSchemes) != CURLE_OK) {
    return std::unexpected(std::string("cannot hold libcurl to http and https"));
  }
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, read_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &location);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_cloexec_socket);

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED)
      return std::unexpected(too_large(limits.max_body));
    if (rc == CURLE_UNSUPPORTED_PROTOCOL) return std::unexpected(scheme_refused(c, location));
    std::string message = curl_easy_strerror(rc);
    if (error_buffer[0] != '\0') {
      message += ": ";
      message += error_buffer;
    }
    return std::unexpected(std::move(message));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  char* content_type = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    response.content_type = content_type;
  }
  return response;
}

}  // namespace morvane::http
