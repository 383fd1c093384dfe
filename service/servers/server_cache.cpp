#include "service/servers/server_cache.hpp"

#include <fmt/format.h>

#include <mutex>

namespace morvane::service {
namespace {

ServerCache* g_cache = nullptr;
std::once_flag g_cache_once;

}  // namespace

std::string server_key(const query::Server& server) {
  return fmt::format("{}:{}", server.host, server.query_port);
}

boost::asio::awaitable<std::optional<query::Server>> ServerCache::get(std::string_view key) {
  auto guard = co_await mutex_.lock();
  std::optional<query::Server> found;
  if (!records_.empty()) {
    // Heterogeneous lookup needs C++20 transparent hashing; a key copy is cheap.
    if (auto it = records_.find(std::string(key)); it != records_.end()) found = it->second;
  }
  co_return found;
}

boost::asio::awaitable<void> ServerCache::put(const query::Server& server) {
  auto guard = co_await mutex_.lock();
  records_.insert_or_assign(server_key(server), server);
}

boost::asio::awaitable<void> ServerCache::insert(std::string key, query::Server server) {
  auto guard = co_await mutex_.lock();
  records_.insert_or_assign(std::move(key), std::move(server));
}

void init_server_cache() {
  std::call_once(g_cache_once, [] { g_cache = new ServerCache(); });
}

ServerCache& server_cache() {
  init_server_cache();
  return *g_cache;
}

boost::asio::awaitable<std::optional<query::Server>> get_server(std::string_view key) {
  return server_cache().get(key);
}

boost::asio::awaitable<void> put_server(const query::Server& server) {
  return server_cache().put(server);
}

}  // namespace morvane::service
