#pragma once
// A small HTTP server on loopback that answers fixed routes: the directory
// service of the demo, and the scripted service of the tests. Each route says
// what to send, with the switches tests need: any status, any Content-Type,
// a delay before the answer, and a body that stalls after some bytes.
#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::tools {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Route {
  std::string body{};  // sent exactly as given
  std::string content_type = "application/json";
  int status = 200;
  std::chrono::milliseconds delay{0};  // before the status line
  // Sends this many body bytes (after a Content-Length of the whole body) and
  // then nothing more until the server stops.
  std::optional<std::size_t> stall_after{};
  // Further response headers (for example Location for a redirect).
  Headers headers{};
};

class DirectoryServer {
 public:
  // Binds `host` (a loopback address) and `port` (0: any free port) and serves
  // `routes` by exact path on threads of its own. Unknown paths get a 404
  // HTML page.
  static std::expected<std::unique_ptr<DirectoryServer>, std::string> start(
      std::map<std::string, Route> routes, const std::string& host = "127.0.0.1", int port = 0);

  // Stops serving: stalled and delayed answers are released, threads joined.
  ~DirectoryServer();
  DirectoryServer(const DirectoryServer&) = delete;
  DirectoryServer& operator=(const DirectoryServer&) = delete;

  int port() const;
  // "http://host:port", without a trailing slash.
  std::string base_url() const;

  // Replaces (or adds) the route for `path`; later requests see it.
  void set_route(const std::string& path, Route route);
  // Requests received so far, and the headers of the last one.
  std::size_t requests() const;
  Headers last_request_headers() const;

  // Stops serving; idempotent. Also ends `wait()`.
  void stop();
  // Blocks until the server stops.
  void wait();

  struct Impl;

 private:
  explicit DirectoryServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// True for 127.0.0.0/8, "localhost" and ::1: the server listens nowhere else.
bool is_loopback_host(const std::string& host);

}  // namespace morvane::tools
