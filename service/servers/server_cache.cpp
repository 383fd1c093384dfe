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
  if (auto it = index_.find(key); it != index_.end()) found = *it->second;
  co_return found;
}

void ServerCache::store_single(Entry entry) {
  Entry& stored = singles_.emplace_back(std::move(entry));
  index_.emplace(stored.first, &stored.second);
}

boost::asio::awaitable<void> ServerCache::put(const query::Server& server) {
  co_await insert(server_key(server), server);
}

boost::asio::awaitable<void> ServerCache::insert(std::string key, query::Server server) {
  auto guard = co_await mutex_.lock();
  if (auto it = index_.find(key); it != index_.end()) {
    *it->second = std::move(server);
  } else {
    store_single({std::move(key), std::move(server)});
  }
}

boost::asio::awaitable<void> ServerCache::insert_all(DirectoryRecords records) {
  auto guard = co_await mutex_.lock();
  index_.reserve(index_.size() + records.size());
  // Each record either replaces the one stored under its key or is pointed
  // at where it lies, in the given vector.
  std::size_t pointed_at = 0;
  for (auto& [key, server] : records) {
    auto [it, added] = index_.try_emplace(key, &server);
    if (added) {
      ++pointed_at;
    } else {
      *it->second = std::move(server);
    }
  }
  if (pointed_at == 0) co_return;
  // Most of the vector is in use: keep it (the records it gave away elsewhere
  // stay as empty shells). Otherwise its new records move to `singles_`.
  if (2 * pointed_at >= records.size()) {
    loads_.push_back(std::move(records));  // moving a vector keeps its elements in place
    co_return;
  }
  for (auto& entry : records) {
    auto it = index_.find(entry.first);
    if (it->second != &entry.second) continue;  // replaced, or a later duplicate
    index_.erase(it);
    store_single(std::move(entry));
  }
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
