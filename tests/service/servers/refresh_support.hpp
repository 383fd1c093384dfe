#pragma once
// What the refresh tests share: a recording application handle, fake A2S
// queries with scripted outcomes and call times, cache helpers, and a way to
// run a task on the worker pool with a bound.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/json/reader.hpp"
#include "platform/runtime/runtime.hpp"
#include "query/info.hpp"
#include "query/rules.hpp"
#include "query/server.hpp"
#include "service/app_handle.hpp"
#include "service/servers/refresh.hpp"
#include "service/servers/server_cache.hpp"

namespace refresh_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using morvane::query::Server;
namespace rt = morvane::rt;

// Runs `task` on the worker pool and waits for it (failing the test after
// `bound`).
template <class T>
T run(rt::awaitable<T> task, std::chrono::seconds bound = 60s) {
  auto f = boost::asio::co_spawn(rt::workers(), std::move(task), boost::asio::use_future);
  if (f.wait_for(bound) != std::future_status::ready) {
    ADD_FAILURE() << "task did not finish within " << bound.count() << " s";
    std::abort();  // the task still refers to the test's state
  }
  return f.get();
}

inline void store(const Server& s) { run(morvane::service::put_server(s)); }
inline std::optional<Server> cached(const std::string& key) {
  return run(morvane::service::get_server(key));
}

// Each test uses hosts of its own, so tests never share cache entries.
inline Server make_server(std::string host, std::uint16_t port, std::string name) {
  Server s;
  s.name = std::move(name);
  s.host = std::move(host);
  s.query_port = port;
  s.game_port = 2302;
  s.map = "chernarusplus";
  s.time = "10:00";
  s.players = 9;
  s.slots = 60;
  s.mods = std::vector<std::uint32_t>{1, 2};
  s.ping = 50;
  return s;
}

inline std::string key_of(const Server& s) { return s.host + ":" + std::to_string(s.query_port); }

// The records of one batch event: the payload is a JSON string whose text is
// the array of records.
inline std::vector<Server> decode_batch(const std::string& payload) {
  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(payload);
  std::string_view inner;
  auto doc = parser.iterate(padded);
  if (doc.get_string().get(inner) != simdjson::SUCCESS) {
    ADD_FAILURE() << "payload is not a JSON string: " << payload;
    return {};
  }
  auto records = morvane::json::from_json<std::vector<Server>>(inner);
  if (!records) {
    ADD_FAILURE() << "batch text is not an array of records: " << records.error().message;
    return {};
  }
  return *records;
}

struct Event {
  std::string name;
  std::string payload;
  Clock::time_point at;
};

// Records every event with its time; an optional hook runs inside emit_all.
class RecordingApp : public morvane::service::AppHandle {
 public:
  std::function<void(const Event&)> on_emit;

  void emit_all(std::string_view event, std::string json) override {
    Event e{std::string(event), std::move(json), Clock::now()};
    if (on_emit) on_emit(e);
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Every record of every event, in emission order.
  std::vector<Server> records() const {
    std::vector<Server> out;
    for (const auto& e : events())
      for (auto& s : decode_batch(e.payload)) out.push_back(std::move(s));
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Scripted A2S answers per address. Each call takes the next outcome of the
// address's script (the last one repeats); an empty script fails every time.
struct Outcome {
  bool answers = true;
  std::chrono::milliseconds delay{0};
};

struct Call {
  std::string addr;
  Clock::time_point start, end;
};

class FakeA2S : public std::enable_shared_from_this<FakeA2S> {
 public:
  void script(const std::string& addr, std::vector<Outcome> outcomes) {
    std::lock_guard lock(mutex_);
    scripts_[addr] = std::move(outcomes);
  }
  // The reply a successful info query gives.
  morvane::query::InfoReply info_reply;
  // The list a successful rules query gives.
  std::vector<morvane::query::RuleEntry> rules_reply;

  morvane::service::RefreshQueries queries() {
    auto self = shared_from_this();
    return {[self](std::string a) { return self->info(std::move(a)); },
            [self](std::string a) { return self->rules(std::move(a)); }};
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<Call> calls_to(const std::string& addr) const {
    std::vector<Call> out;
    for (auto& c : calls())
      if (c.addr == addr) out.push_back(c);
    return out;
  }
  int max_in_flight() const {
    std::lock_guard lock(mutex_);
    return max_in_flight_;
  }

  // GCC 12 loses `this` in a member coroutine whose `if` condition holds a
  // co_await, so the outcome is awaited into a local first.
  rt::awaitable<std::optional<morvane::query::InfoReply>> info(std::string addr) {
    const bool answers = co_await play(std::move(addr));
    if (!answers) co_return std::nullopt;
    co_return info_reply;
  }
  rt::awaitable<std::optional<std::vector<morvane::query::RuleEntry>>> rules(std::string addr) {
    const bool answers = co_await play(std::move(addr));
    if (!answers) co_return std::nullopt;
    co_return rules_reply;
  }

 private:
  rt::awaitable<bool> play(std::string addr) {
    Outcome o{false, 0ms};
    std::size_t index;
    const auto start = Clock::now();
    {
      std::lock_guard lock(mutex_);
      auto& s = scripts_[addr];
      index = calls_.size();
      calls_.push_back({addr, start, {}});
      if (!s.empty()) {
        o = s.front();
        if (s.size() > 1) s.erase(s.begin());
      }
      max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
    }
    if (o.delay.count() > 0) {
      boost::asio::steady_timer t(co_await boost::asio::this_coro::executor, o.delay);
      co_await t.async_wait(boost::asio::use_awaitable);
    }
    std::lock_guard lock(mutex_);
    --in_flight_;
    calls_[index].end = Clock::now();
    co_return o.answers;
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Outcome>> scripts_;
  std::vector<Call> calls_;
  int in_flight_ = 0;
  int max_in_flight_ = 0;
};

}  // namespace refresh_test
