#pragma once
// The process-wide cache of Server records by Server key (host ":" query_port).
// Records go in and come out only as copies; entries are never removed.
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "platform/runtime/async_mutex.hpp"
#include "query/server.hpp"
#include "service/servers/directory_reader.hpp"

namespace morvane::service {

class ServerCache {
 public:
  // A copy of the record stored under `key` (exact bytes), if any.
  boost::asio::awaitable<std::optional<query::Server>> get(std::string_view key);
  // Stores a copy of `server` under its own host ":" query_port.
  boost::asio::awaitable<void> put(const query::Server& server);
  // Stores `server` under `key` as given.
  boost::asio::awaitable<void> insert(std::string key, query::Server server);
  // Stores every record of a directory load under its key, in order, as one
  // insertion each (a key listed twice keeps its later record). When every
  // key is new, as on the first load, the records stay where they lie: the
  // cache keeps the vector itself instead of copying 300 bytes a record.
  boost::asio::awaitable<void> insert_all(DirectoryRecords records);

 private:
  using Entry = std::pair<std::string, query::Server>;

  // Stores `entry` in `singles_` and points its key at it.
  void store_single(Entry entry);

  // Guards everything below; held for one lookup or one insertion (or one
  // directory's), never across a wait.
  rt::AsyncMutex mutex_;
  // Where the records lie. Neither moves a record once stored (a vector is
  // kept whole and never grown; a deque keeps its elements in place as it
  // grows), so the index can point at them and view their keys.
  std::vector<DirectoryRecords> loads_;
  std::deque<Entry> singles_;
  // An open-addressing table of views and pointers: about 30 bytes a record.
  boost::unordered_flat_map<std::string_view, query::Server*> index_;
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
