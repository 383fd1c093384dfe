#pragma once
// The process-wide cache of Server records by Server key (host ":" query_port).
// Records go in and come out only as copies; entries are never removed.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/runtime/async_mutex.hpp"
#include "query/server.hpp"

namespace morvane::service {

class ServerCache {
 public:
  // A copy of the record stored under `key` (exact bytes), if any.
  boost::asio::awaitable<std::optional<query::Server>> get(std::string_view key);
  // Stores a copy of `server` under its own host ":" query_port.
  boost::asio::awaitable<void> put(const query::Server& server);
  // Stores `server` under `key` as given (the directory load).
  boost::asio::awaitable<void> insert(std::string key, query::Server server);

 private:
  rt::AsyncMutex mutex_;  // guards records_; held for one lookup or insertion, never across a wait
  std::unordered_map<std::string, query::Server> records_;
};

// "host:query_port", the port in decimal.
std::string server_key(const query::Server& server);

// Creates the process-wide cache once, safely from any thread.
void init_server_cache();
// The process-wide cache, created on first use.
ServerCache& server_cache();

// `key` and `server` must stay alive until the returned task completes.
boost::asio::awaitable<std::optional<query::Server>> get_server(std::string_view key);
boost::asio::awaitable<void> put_server(const query::Server& server);

}  // namespace morvane::service
