/*
 * Refreshes many servers in levels. Each level queries its addresses with bounded concurrency,
 * streams answered records to a batch emitter, and sends failed ones to a retrier that starts a
 * nested level with one retry fewer. The three parts of a level run joined on the command's strand
 * and share one read-only setup of timings and query functions. The command resolves only after
 * every level, nested retries included, has ended.
 */
#include "service/servers/multi_refresh.hpp"

#include <boost/asio/this_coro.hpp>

#include "platform/runtime/interval.hpp"
#include "platform/runtime/join.hpp"
#include "platform/runtime/task_tracker.hpp"
#include "query/server_update.hpp"
#include "service/servers/server_cache.hpp"

namespace morvane::service {
namespace {

// Info levels emit under "refresh_info"; every other kind emits under "refresh_mods".
const char* event_name(RefreshKind kind) {
  return kind == RefreshKind::Info ? "refresh_info" : "refresh_mods";
}

// The spawner and its tasks hold the only senders of both channels. Once the spawner releases its
// senders after its last task ends, the emitter and retrier see their channels closed and finish.
rt::awaitable<void> run_level(RefreshKind kind, std::shared_ptr<AppHandle> app,
                              std::vector<std::string> addrs, std::uint8_t retries,
                              SharedSetup setup) {
  auto done = rt::make_channel<query::Server>(CHANNEL_CAPACITY);
  auto retry = rt::make_channel<query::Server>(CHANNEL_CAPACITY);
  // The level ends only when the spawner, the emitter and the retrier, with any levels the retrier
  // started, have all ended.
  co_await rt::join(spawn_refresh_tasks(kind, std::move(addrs), std::move(retry.first),
                                        std::move(done.first), setup),
                    emit_refresh_batches(app, event_name(kind), std::move(done.second),
                                         setup->timings.batch_interval),
                    retry_failed_servers(app, std::move(retry.second), retries, kind, setup));
}

// The setup is built once and shared read-only by every level of this command, retry levels
// included.
rt::awaitable<CommandOutcome> run_command(RefreshKind kind, std::shared_ptr<AppHandle> app,
                                          std::vector<std::string> addrs, std::uint8_t retries,
                                          RefreshTimings timings, RefreshQueries queries) {
  auto setup = std::make_shared<const RefreshSetup>(RefreshSetup{timings, std::move(queries)});
  // Every level of the command takes turns on this one strand.
  co_await rt::in_strand(new_refresh_level(kind, std::move(app), std::move(addrs), retries, setup));
  // The answer is null whatever the servers replied; results reach the page only through the batch
  // events.
  co_return resolve_json("null");
}

// Sends `server` to `channel`; when the receiver is gone the record is
// handed back and dropped here.
rt::awaitable<void> send_or_drop(rt::Sender<query::Server>& channel, query::Server server) {
  (void)co_await channel.send(std::move(server));
}

// The body of both per-server tasks: query `addr` by the level's kind; on an
// answer fold it into the record, store it and send it to `done`, otherwise
// send the record unchanged to `retry`. The query's result is awaited into a
// local first (GCC 12 mishandles a co_await inside an `if` condition).
rt::awaitable<void> refresh_server(RefreshKind kind, std::string addr, query::Server server,
                                   rt::Sender<query::Server> retry, rt::Sender<query::Server> done,
                                   SharedSetup setup) {
  bool answered = false;
  if (kind == RefreshKind::Info) {
    const auto reply = co_await setup->queries.info(addr);
    answered = reply.has_value();
    if (answered) query::apply_info(server, reply);
  } else {
    const auto rules = co_await setup->queries.rules(addr);
    answered = rules.has_value();
    if (answered) query::apply_mods(server, rules);
  }
  // A failed query sends the record unchanged to the retry channel. The retry level looks the
  // server up again in the cache by its key.
  if (!answered) {
    co_await send_or_drop(retry, std::move(server));
    co_return;
  }
  // The answer is stored in the cache before it is sent, so the cache already holds it when the
  // emitter broadcasts the record.
  co_await put_server(server);
  co_await send_or_drop(done, std::move(server));
}

}  // namespace

// The two commands differ only in the kind they pass down.
rt::awaitable<CommandOutcome> multi_refresh_info(std::shared_ptr<AppHandle> app,
                                                 std::vector<std::string> addrs,
                                                 std::uint8_t retries, RefreshTimings timings,
                                                 RefreshQueries queries) {
  return run_command(RefreshKind::Info, std::move(app), std::move(addrs), retries, timings,
                     std::move(queries));
}

rt::awaitable<CommandOutcome> multi_refresh_mods(std::shared_ptr<AppHandle> app,
                                                 std::vector<std::string> addrs,
                                                 std::uint8_t retries, RefreshTimings timings,
                                                 RefreshQueries queries) {
  return run_command(RefreshKind::Mods, std::move(app), std::move(addrs), retries, timings,
                     std::move(queries));
}

// Called by the command for the first level and by the retrier for each retry batch. The retrier
// awaits each nested level before draining again.
rt::awaitable<void> new_refresh_level(RefreshKind kind, std::shared_ptr<AppHandle> app,
                                      std::vector<std::string> addrs, std::uint8_t retries,
                                      SharedSetup setup) {
  return run_level(kind, std::move(app), std::move(addrs), retries, std::move(setup));
}

rt::awaitable<void> spawn_refresh_tasks(RefreshKind kind, std::vector<std::string> addrs,
                                        rt::Sender<query::Server> retry,
                                        rt::Sender<query::Server> done, SharedSetup setup) {
  rt::TaskTracker tracker;
  for (auto& addr : addrs) {
    // No wake-up per finished task: the count is read after each short sleep.
    while (tracker.count() >= MAX_IN_FLIGHT) co_await rt::sleep_for(setup->timings.in_flight_poll);
    // Addresses missing from the cache are skipped: they get no query, no event and no retry.
    auto server = co_await get_server(addr);
    if (!server) continue;
    const auto task = kind == RefreshKind::Info ? &refresh_info_task : &refresh_mods_task;
    tracker.spawn(task(std::move(addr), std::move(*server), retry, done, setup));
  }
  // Closing and then waiting ensures no task can still send when the spawner's senders are
  // released below.
  tracker.close();
  co_await tracker.wait();
  retry.release();
  done.release();
}

rt::awaitable<void> retry_failed_servers(std::shared_ptr<AppHandle> app,
                                         rt::Receiver<query::Server> retry, std::uint8_t retries,
                                         RefreshKind kind, SharedSetup setup) {
  // With no retries left, the receiver is dropped at once, so records failing in this level are
  // dropped by send_or_drop.
  if (retries == 0) {
    retry.release();
    co_return;
  }
  // Failed servers wait at least the retry delay before their first retry level.
  co_await rt::sleep_for(setup->timings.retry_delay);
  rt::Interval ticks(co_await boost::asio::this_coro::executor, setup->timings.batch_interval);
  for (bool closed = false; !closed;) {
    co_await ticks.tick();
    std::vector<query::Server> failed;
    closed = retry.drain_into(failed);
    std::vector<std::string> keys;
    keys.reserve(failed.size());
    for (const auto& server : failed) keys.push_back(server_key(server));
    failed = {};
    if (!keys.empty()) {
      // Retry counts step down one per level. For example, retries 3 allows levels with 2, 1 and
      // 0, so each server gets at most four queries. The value is at least 1 here, so the
      // subtraction cannot wrap.
      co_await new_refresh_level(kind, app, std::move(keys), static_cast<std::uint8_t>(retries - 1),
                                 setup);
    }
  }
}

// The two task entry points share one signature, so spawn_refresh_tasks picks between them with a
// function pointer.
rt::awaitable<void> refresh_info_task(std::string addr, query::Server server,
                                      rt::Sender<query::Server> retry,
                                      rt::Sender<query::Server> done, SharedSetup setup) {
  return refresh_server(RefreshKind::Info, std::move(addr), std::move(server), std::move(retry),
                        std::move(done), std::move(setup));
}

rt::awaitable<void> refresh_mods_task(std::string addr, query::Server server,
                                      rt::Sender<query::Server> retry,
                                      rt::Sender<query::Server> done, SharedSetup setup) {
  return refresh_server(RefreshKind::Mods, std::move(addr), std::move(server), std::move(retry),
                        std::move(done), std::move(setup));
}

}  // namespace morvane::service
