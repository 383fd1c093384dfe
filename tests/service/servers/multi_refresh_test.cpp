// The multi-server refreshes: levels, retries, the in-flight cap and batches.
// Most tests shorten the retry delay and the batch interval and use scripted
// queries; the last test runs at the real values over real UDP.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

#include "refresh_support.hpp"
#include "service/servers/multi_refresh.hpp"
#include "tools/a2s-sim/simulator.hpp"

using namespace refresh_test;
using morvane::query::InfoReply;
using morvane::query::Mod;
using morvane::service::multi_refresh_info;
using morvane::service::multi_refresh_mods;
using morvane::service::RefreshTimings;

namespace {

constexpr RefreshTimings kFast{.retry_delay = 300ms, .batch_interval = 50ms};

struct Refreshing {
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
  std::shared_ptr<FakeA2S> a2s = std::make_shared<FakeA2S>();
  std::vector<std::string> keys;

  Refreshing() {
    a2s->info_reply.name = "Refreshed";
    a2s->info_reply.map = "Sakhal";
    a2s->info_reply.players = 3;
    a2s->info_reply.max_players = 40;
    a2s->info_reply.keywords = "lqs1,12:00";
    a2s->info_reply.ping = 20;
    a2s->rules_reply = {Mod{900, "M"}};
  }
  // Caches `n` servers on `host` with the given script each.
  void servers(const std::string& host, int n, std::vector<Outcome> script) {
    for (int i = 0; i < n; ++i) {
      Server s =
          make_server(host, static_cast<std::uint16_t>(27000 + i), "Old " + std::to_string(i));
      store(s);
      keys.push_back(key_of(s));
      a2s->script(key_of(s), script);
    }
  }
  morvane::service::CommandOutcome info(std::uint8_t retries, RefreshTimings t = kFast) {
    return run(multi_refresh_info(app, keys, retries, t, a2s->queries()));
  }
  morvane::service::CommandOutcome mods(std::uint8_t retries, RefreshTimings t = kFast) {
    return run(multi_refresh_mods(app, keys, retries, t, a2s->queries()));
  }
};

void expect_null(const morvane::service::CommandOutcome& o) {
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->text, "null");
}

}  // namespace

TEST(MultiRefresh, EmptyListSendsNothingAndWaitsOutTheRetryDelayOnlyWithRetries) {
  // A retry delay far longer than one tick shows whether the retrier was
  // waited for.
  constexpr RefreshTimings long_delay{.retry_delay = 20s, .batch_interval = 50ms};
  {
    Refreshing t;
    const auto t0 = Clock::now();
    expect_null(t.info(0, long_delay));
    EXPECT_LT(Clock::now() - t0, long_delay.retry_delay)
        << "with no retries nothing waits for the retrier";
    EXPECT_TRUE(t.app->events().empty());
  }
  {
    Refreshing t;
    const auto t0 = Clock::now();
    expect_null(t.info(1));
    EXPECT_GE(Clock::now() - t0, kFast.retry_delay) << "the retrier's first tick ends the command";
    EXPECT_TRUE(t.app->events().empty());
  }
}

TEST(MultiRefresh, EveryServerAnswersOnceStoredBeforeItsEvent) {
  struct Case {
    const char* what;
    bool info;
    const char* event;
  };
  for (const Case c : {Case{"info", true, "refresh_info"}, Case{"mods", false, "refresh_mods"}}) {
    SCOPED_TRACE(c.what);
    Refreshing t;
    t.servers(c.info ? "10.2.0.1" : "10.2.0.2", 40, {{true, 5ms}});
    // The cache must hold each record when its event goes out. The hook
    // runs on the level's strand and must not block it (the cache's mutex
    // may just have been handed to a continuation queued there), so it only
    // starts a look-up per record, at once; the answers are checked once
    // the command has ended.
    std::mutex lookups_mutex;
    std::vector<std::pair<Server, std::future<std::optional<Server>>>> lookups;
    t.app->on_emit = [&](const Event& e) {
      for (auto& s : decode_batch(e.payload)) {
        auto key = std::make_shared<std::string>(key_of(s));
        auto lookup = [](std::shared_ptr<std::string> k) -> rt::awaitable<std::optional<Server>> {
          co_return co_await morvane::service::get_server(*k);
        };
        auto f = boost::asio::co_spawn(rt::workers(), lookup(key), boost::asio::use_future);
        std::lock_guard lock(lookups_mutex);
        lookups.emplace_back(std::move(s), std::move(f));
      }
    };
    const auto t0 = Clock::now();
    expect_null(c.info ? t.info(1) : t.mods(1));
    EXPECT_GE(Clock::now() - t0, kFast.retry_delay) << "a level with retries waits for its retrier";
    std::lock_guard lock(lookups_mutex);
    EXPECT_EQ(lookups.size(), 40u);
    for (auto& [emitted, found] : lookups) {
      ASSERT_EQ(found.wait_for(10s), std::future_status::ready);
      auto now = found.get();
      EXPECT_TRUE(now && *now == emitted) << key_of(emitted) << " was not stored before its event";
    }

    for (const auto& e : t.app->events()) EXPECT_EQ(e.name, c.event);
    std::multiset<std::string> seen;
    for (const auto& s : t.app->records()) {
      seen.insert(key_of(s));
      if (c.info) {  // only what apply_info sets changes
        EXPECT_EQ(s.name, "Refreshed");
        EXPECT_EQ(s.map, "sakhal");
        EXPECT_EQ(s.queue, 1);
        EXPECT_EQ(s.mods, (std::vector<std::uint32_t>{1, 2}));
      } else {  // only the mod list changes
        EXPECT_EQ(s.name.rfind("Old ", 0), 0u);
        EXPECT_EQ(s.players, 9);
        EXPECT_EQ(s.mods, (std::vector<std::uint32_t>{900}));
      }
    }
    EXPECT_EQ(seen, std::multiset<std::string>(t.keys.begin(), t.keys.end()))
        << "each in exactly one batch";
    EXPECT_EQ(t.a2s->calls().size(), 40u);
  }
}

TEST(MultiRefresh, FailingServerIsQueriedOncePerLevelThenDropped) {
  for (std::uint8_t retries : {0, 2}) {
    SCOPED_TRACE(int(retries));
    Refreshing t;
    t.servers(retries == 0 ? "10.3.0.1" : "10.3.0.2", 1, {});
    const Server before = *cached(t.keys[0]);
    const auto t0 = Clock::now();
    expect_null(t.info(retries));

    const auto calls = t.a2s->calls_to(t.keys[0]);
    ASSERT_EQ(calls.size(), retries + 1u);
    for (std::size_t k = 1; k < calls.size(); ++k) {
      // Each nested level starts at a retrier tick, no sooner than the delay
      // after the level before it started.
      EXPECT_GE(calls[k].start - t0, k * kFast.retry_delay) << "query " << k;
    }
    EXPECT_TRUE(t.app->events().empty());
    EXPECT_EQ(*cached(t.keys[0]), before) << "a failed query leaves the cache alone";
  }
}

TEST(MultiRefresh, ServerThatFailsOnceIsStoredAndEmittedByTheNestedLevel) {
  Refreshing t;
  t.servers("10.4.0.1", 1, {{false}, {true}});
  t.servers("10.4.0.2", 1, {{true}});
  const auto t0 = Clock::now();
  expect_null(t.info(1));

  const auto events = t.app->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(decode_batch(events[0].payload)[0].host, "10.4.0.2");
  const auto late = decode_batch(events[1].payload);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(key_of(late[0]), t.keys[0]);
  EXPECT_EQ(events[1].name, "refresh_info");
  EXPECT_GE(events[1].at - t0, kFast.retry_delay);
  EXPECT_EQ(cached(t.keys[0])->name, "Refreshed");
}

TEST(MultiRefresh, DuplicateKeysAreQueriedStoredAndSentTwice) {
  Refreshing t;
  t.servers("10.5.0.1", 1, {{true}});
  t.keys.push_back(t.keys[0]);
  expect_null(t.info(0));
  EXPECT_EQ(t.a2s->calls().size(), 2u);
  const auto records = t.app->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(key_of(records[0]), t.keys[0]);
  EXPECT_EQ(key_of(records[1]), t.keys[0]);
}

TEST(MultiRefresh, AddressNotInTheCacheIsPassedOver) {
  Refreshing t;
  t.keys.push_back("10.6.0.9:1");  // never cached
  t.servers("10.6.0.1", 2, {{true}});
  expect_null(t.info(1));
  EXPECT_TRUE(t.a2s->calls_to("10.6.0.9:1").empty());
  EXPECT_EQ(t.app->records().size(), 2u) << "the walk goes on after an unknown address";
}

TEST(MultiRefresh, AtMostThreeHundredQueriesRunAtOnce) {
  Refreshing t;
  t.servers("10.7.0.1", 301, {{false, 150ms}});
  expect_null(t.info(0));
  const auto calls = t.a2s->calls();
  ASSERT_EQ(calls.size(), 301u);
  EXPECT_EQ(t.a2s->max_in_flight(), 300);
  // The 301st query starts only after one of the first 300 has ended.
  auto first_end = calls[0].end;
  for (std::size_t i = 0; i < 300; ++i) first_end = std::min(first_end, calls[i].end);
  EXPECT_EQ(calls[300].addr, t.keys[300]);
  EXPECT_GE(calls[300].start, first_end);
}

TEST(MultiRefresh, AtMostOneEventPerTick) {
  Refreshing t;
  // Answers spread over about half a second, ten ticks of 50 ms.
  for (int i = 0; i < 50; ++i) {
    Server s = make_server("10.8.0.1", static_cast<std::uint16_t>(27000 + i), "Old");
    store(s);
    t.keys.push_back(key_of(s));
    t.a2s->script(key_of(s), {{true, std::chrono::milliseconds(10 * i)}});
  }
  const auto t0 = Clock::now();
  expect_null(t.info(0));
  const auto events = t.app->events();
  ASSERT_GE(events.size(), 2u) << "answers that trickle in go out in several batches";
  std::size_t total = 0;
  for (std::size_t k = 0; k < events.size(); ++k) {
    // The k-th event belongs to tick k or later, which is due k intervals
    // after the level started.
    EXPECT_GE(events[k].at - t0, k * kFast.batch_interval) << "event " << k;
    const auto batch = decode_batch(events[k].payload);
    EXPECT_FALSE(batch.empty());
    total += batch.size();
  }
  EXPECT_EQ(total, 50u);
  EXPECT_LE(events.size(), 50u);
}

TEST(MultiRefresh, RealTimingsOverRealUdp) {
  // One server answers at once; the other ignores its first A2S_INFO request,
  // so its top-level query waits out the 5 s socket time-out and the nested
  // level, started by the retrier (3 s delay, 250 ms ticks), gets the answer.
  morvane::sim::SimServer answers;
  answers.name = "Answers";
  morvane::sim::SimServer late = answers;
  late.name = "Late";
  late.behaviour = morvane::sim::Behaviour::Late;
  late.ignore_first = 1;
  late.info_challenge = false;
  auto started = morvane::sim::Simulator::start({answers, late});
  ASSERT_TRUE(started) << started.error();
  auto& sim = **started;

  auto app = std::make_shared<RecordingApp>();
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string addr = sim.address(i);
    Server s =
        make_server("127.0.0.1",
                    static_cast<std::uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1))), "Old");
    store(s);
    keys.push_back(addr);
  }
  const auto t0 = Clock::now();
  expect_null(run(multi_refresh_info(app, keys, 1)));

  const auto events = app->events();
  ASSERT_EQ(events.size(), 2u);
  for (std::size_t k = 0; k < events.size(); ++k) {
    EXPECT_GE(events[k].at - t0, k * morvane::service::BATCH_INTERVAL);
  }
  EXPECT_EQ(decode_batch(events[0].payload).at(0).name, "Answers");
  EXPECT_EQ(decode_batch(events[1].payload).at(0).name, "Late");
  EXPECT_GE(events[1].at - t0, morvane::query::QUERY_TIMEOUT)
      << "the nested level follows the time-out";
  EXPECT_GE(events[1].at - t0, morvane::service::RETRY_DELAY);
  EXPECT_EQ(sim.info_requests(1), 2u);
  EXPECT_EQ(cached(keys[1])->name, "Late");
}
