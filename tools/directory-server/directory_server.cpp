/*
 * Runs an httplib server on its own thread and answers every GET through Impl::handle, which looks
 * the path up in a route table that set_route may change at any time. One mutex guards the table,
 * the counters and both flags. One condition variable wakes delayed answers, stalled bodies and
 * wait(), all released by stop(). start() refuses non-loopback hosts, binds, then waits for the
 * accept loop to run.
 */
#include "tools/directory-server/directory_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace morvane::tools {

struct DirectoryServer::Impl {
  httplib::Server server;
  std::string host;
  int port = 0;
  std::thread thread;  // runs the server's accept loop; joined by stop()

  mutable std::mutex mutex;            // guards routes, request_count, last_headers, stopping
  std::condition_variable stopped_cv;  // wakes delayed and stalled answers, and wait()
  std::map<std::string, Route> routes;
  std::size_t request_count = 0;
  Headers last_headers;
  bool stopping = false;  // set once stop() begins
  bool finished = false;  // set once the server thread is joined

  // Waits up to `d`, or until the server stops; true when it stops.
  bool wait_for_stop(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex);
    return stopped_cv.wait_for(lock, d, [this] { return stopping; });
  }

  // The route is copied under the lock so a concurrent set_route cannot change it mid-answer;
  // unknown paths are counted too.
  void handle(const httplib::Request& req, httplib::Response& res) {
    std::optional<Route> route;
    {
      std::lock_guard lock(mutex);
      ++request_count;
      last_headers.assign(req.headers.begin(), req.headers.end());
      if (auto it = routes.find(req.path); it != routes.end()) route = it->second;
    }
    if (!route) {
      res.status = 404;
      res.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
      return;
    }
    // A stop during the delay returns without setting status or body.
    if (route->delay.count() > 0 && wait_for_stop(route->delay)) return;
    res.status = route->status;
    for (const auto& [name, value] : route->headers) res.set_header(name, value);
    if (!route->stall_after) {
      res.set_content(route->body, route->content_type);
      return;
    }
    // A stall_after at or past the body's length sends it all. The shared_ptr keeps the body alive
    // for the provider, which runs after handle returns. Example: a 100-byte body with stall_after
    // 40 is announced as 100 bytes, the first call writes bytes 0 to 39, and the call at offset 40
    // blocks until stop.
    const std::size_t sent_before_stall = std::min(*route->stall_after, route->body.size());
    auto body = std::make_shared<std::string>(std::move(route->body));
    res.set_content_provider(
        body->size(), route->content_type,
        [this, body, sent_before_stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset < sent_before_stall) {
            return sink.write(body->data() + offset, sent_before_stall - offset);
          }
          // Stall: send nothing more until the server stops, then drop the connection.
          std::unique_lock lock(mutex);
          stopped_cv.wait(lock, [this] { return stopping; });
          return false;
        });
  }
};

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

std::expected<std::unique_ptr<DirectoryServer>, std::string> DirectoryServer::start(
    std::map<std::string, Route> routes, const std::string& host, int port) {
  if (!is_loopback_host(host))
    return std::unexpected("refusing to listen on " + host + ": not loopback");
  auto impl = std::make_unique<Impl>();
  impl->routes = std::move(routes);
  impl->host = host;
  // The handler and thread hold this raw pointer; it stays valid after impl is moved into the
  // DirectoryServer because the Impl itself never moves.
  Impl* raw = impl.get();
  impl->server.Get(R"(.*)", [raw](const httplib::Request& req, httplib::Response& res) {
    raw->handle(req, res);
  });
  if (port == 0) {
    // bind_to_any_port returns the chosen port, or a value of 0 or less on failure.
    impl->port = impl->server.bind_to_any_port(host);
    if (impl->port <= 0) return std::unexpected("cannot bind " + host + " on any port");
  } else {
    if (!impl->server.bind_to_port(host, port)) {
      return std::unexpected("cannot bind " + host + ":" + std::to_string(port));
    }
    impl->port = port;
  }
  impl->thread = std::thread([raw] { raw->server.listen_after_bind(); });
  // stop() only takes effect once the accept loop runs, so wait for it (bounded).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl->server.is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      impl->server.stop();
      impl->thread.detach();
      (void)impl.release();  // the detached thread may still use it
      return std::unexpected(std::string("the HTTP server did not start"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::unique_ptr<DirectoryServer>(new DirectoryServer(std::move(impl)));
}

DirectoryServer::DirectoryServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DirectoryServer::~DirectoryServer() { stop(); }

int DirectoryServer::port() const { return impl_->port; }

std::string DirectoryServer::base_url() const {
  const bool v6 = impl_->host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + impl_->host + "]" : impl_->host) + ":" +
         std::to_string(impl_->port);
}

void DirectoryServer::set_route(const std::string& path, Route route) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[path] = std::move(route);
}

std::size_t DirectoryServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->request_count;
}

Headers DirectoryServer::last_request_headers() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->last_headers;
}

void DirectoryServer::stop() {
  {
    std::unique_lock lock(impl_->mutex);
    // The destructor calls stop() too, so a later or concurrent call lands here and waits for the
    // first caller to set finished.
    if (impl_->stopping) {
      // Another thread is stopping the server: wait until it is done.
      impl_->stopped_cv.wait(lock, [this] { return impl_->finished; });
      return;
    }
    impl_->stopping = true;
  }
  // Delayed and stalled handlers are woken first so their connections end and the join below can
  // complete.
  impl_->stopped_cv.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->finished = true;
  }
  // This second notify releases wait() and any stop() callers waiting for finished.
  impl_->stopped_cv.notify_all();
}

void DirectoryServer::wait() {
  std::unique_lock lock(impl_->mutex);
  impl_->stopped_cv.wait(lock, [this] { return impl_->finished; });
}

}  // namespace morvane::tools
