#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/runtime/runtime.hpp"
#include "service/servers/server_cache.hpp"

using namespace morvane;
using boost::asio::awaitable;
using query::Server;

namespace {

template <class T>
T run(awaitable<T> task) {
  return boost::asio::co_spawn(rt::workers(), std::move(task), boost::asio::use_future).get();
}

Server make_server(std::string host, std::uint16_t query_port, std::string name) {
  Server s;
  s.host = std::move(host);
  s.query_port = query_port;
  s.name = std::move(name);
  return s;
}

}  // namespace

// Each test runs in a process of its own, so every test starts with an empty cache.
TEST(ServerCache, KeysAreExactBytesOfHostColonPort) {
  EXPECT_FALSE(run(service::get_server("1.2.3.4:2303")).has_value());
  run(service::put_server(make_server("1.2.3.4", 2303, "a")));
  auto found = run(service::get_server("1.2.3.4:2303"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "a");
  for (const char* miss :
       {"1.2.3.4:02303", " 1.2.3.4:2303", "1.2.3.4:2303 ", "1.2.3.4", "[1.2.3.4]:2303"}) {
    EXPECT_FALSE(run(service::get_server(miss)).has_value()) << miss;
  }
  auto host_case = make_server("Host.Example", 1, "b");
  run(service::put_server(host_case));
  EXPECT_TRUE(run(service::get_server("Host.Example:1")));
  EXPECT_FALSE(run(service::get_server("host.example:1")));
}

TEST(ServerCache, RecordsGoInAndOutAsCopies) {
  Server s = make_server("10.0.0.1", 27016, "original");
  s.mods = std::vector<std::uint32_t>{};
  run(service::put_server(s));
  s.name = "changed after put";
  s.mods->push_back(7);

  auto first = run(service::get_server("10.0.0.1:27016"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "original");
  ASSERT_TRUE(first->mods.has_value());  // an empty list stays present
  EXPECT_TRUE(first->mods->empty());
  first->name = "changed after get";
  EXPECT_EQ(run(service::get_server("10.0.0.1:27016"))->name, "original");

  run(service::put_server(make_server("10.0.0.1", 27016, "second")));
  auto second = run(service::get_server("10.0.0.1:27016"));
  EXPECT_EQ(second->name, "second");
  EXPECT_FALSE(second->mods.has_value());  // absent stays absent
}

TEST(ServerCache, ADirectoryKeyOtherThanHostPortGetsASecondEntryOnPut) {
  run(service::server_cache().insert("odd-key", make_server("5.6.7.8", 100, "from directory")));
  auto refreshed = *run(service::get_server("odd-key"));
  refreshed.name = "refreshed";
  run(service::put_server(refreshed));
  EXPECT_EQ(run(service::get_server("odd-key"))->name, "from directory");
  EXPECT_EQ(run(service::get_server("5.6.7.8:100"))->name, "refreshed");
}

TEST(ServerCache, ManyTasksPuttingAndGettingAtOnce) {
  constexpr int kTasks = 64, kRounds = 50;
  auto task = [](int id) -> awaitable<bool> {
    bool consistent = true;
    for (int r = 0; r < kRounds; ++r) {
      Server s = make_server("127.0.0.1", static_cast<std::uint16_t>(id), std::to_string(r));
      co_await service::put_server(s);
      auto back = co_await service::get_server("127.0.0.1:" + std::to_string(id));
      consistent = consistent && back && back->name == std::to_string(r);
      co_await service::get_server("127.0.0.1:" + std::to_string((id + 1) % kTasks));
    }
    co_return consistent;
  };
  std::vector<std::future<bool>> results;
  for (int i = 0; i < kTasks; ++i)
    results.push_back(boost::asio::co_spawn(rt::workers(), task(i), boost::asio::use_future));
  for (auto& r : results) EXPECT_TRUE(r.get());
}

namespace {

service::DirectoryRecords directory_of(
    std::initializer_list<std::pair<const char*, const char*>> keyed) {
  service::DirectoryRecords records;
  records.reserve(keyed.size());
  std::uint16_t port = 1;
  for (auto [key, name] : keyed) records.emplace_back(key, make_server("10.9.0.1", port++, name));
  return records;
}

std::string name_under(const std::string& key) {
  auto found = run(service::get_server(key));
  return found ? found->name : "(none)";
}

}  // namespace

// A directory is stored record by record in its order, whether its records
// stay in the vector (all new), replace stored ones, or move out of a vector
// that is mostly stale; every record stays reachable through later loads.
TEST(ServerCache, DirectoryLoadsStoreEveryRecordInOrder) {
  service::ServerCache& cache = service::server_cache();
  run(cache.insert_all(directory_of({{"a", "a1"}, {"b", "b1"}, {"a", "a2"}, {"c", "c1"}})));
  EXPECT_EQ(name_under("a"), "a2");  // the later of a repeated key
  EXPECT_EQ(name_under("b"), "b1");
  EXPECT_EQ(name_under("c"), "c1");

  // Mostly known keys: the new one moves out of the vector, which is dropped.
  run(cache.insert_all(
      directory_of({{"a", "a3"}, {"b", "b2"}, {"c", "c2"}, {"d", "d1"}, {"d", "d2"}})));
  // Mostly new keys: the vector is kept, the known key replaced in place.
  run(cache.insert_all(directory_of({{"e", "e1"}, {"f", "f1"}, {"a", "a4"}})));
  run(cache.insert("g", make_server("10.9.0.2", 1, "g1")));
  run(service::put_server(make_server("10.9.0.3", 7, "put")));
  const std::pair<const char*, const char*> expected[] = {
      {"a", "a4"}, {"b", "b2"}, {"c", "c2"},           {"d", "d2"},    {"e", "e1"},
      {"f", "f1"}, {"g", "g1"}, {"10.9.0.3:7", "put"}, {"h", "(none)"}};
  for (auto [key, name] : expected) EXPECT_EQ(name_under(key), name) << key;

  // Later writes reach records wherever they lie.
  run(cache.insert_all(
      directory_of({{"d", "d3"}, {"e", "e2"}, {"g", "g2"}, {"10.9.0.3:7", "dir"}})));
  for (auto [key, name] : {std::pair{"d", "d3"}, {"e", "e2"}, {"g", "g2"}, {"10.9.0.3:7", "dir"}})
    EXPECT_EQ(name_under(key), name) << key;
}
