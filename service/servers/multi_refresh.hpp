#pragma once
// The multi-server refreshes: `multi_refresh_info` re-reads the A2S_INFO of
// many cached servers, `multi_refresh_mods` their mod lists. The work runs in
// levels: a level is one pass over a list of keys, made of three branches
// that take turns in the command's one task (a strand):
//  - the producer starts one runtime task per cached server, at most
//    MAX_IN_FLIGHT at once, and waits for them all;
//  - the emitter sends the records those tasks refreshed, in batches;
//  - the retrier, while retries remain, gathers the records whose query
//    failed and awaits a nested level for them.
// Each level owns two bounded channels (done, retry) that every per-server
// task holds a sender of until it ends, so the emitter and retrier end only
// after the last task of their level.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/channel.hpp"
#include "query/server.hpp"
#include "service/app_handle.hpp"
#include "service/outcome.hpp"
#include "service/servers/batch_emitter.hpp"
#include "service/servers/refresh.hpp"

namespace morvane::service {

inline constexpr std::size_t MAX_IN_FLIGHT = 300;
inline constexpr std::chrono::milliseconds IN_FLIGHT_POLL{5};
inline constexpr std::size_t CHANNEL_CAPACITY = 255;
inline constexpr std::chrono::milliseconds RETRY_DELAY{3000};

// The waits of a multi-server refresh. The program uses the defaults; tests
// shorten them.
struct RefreshTimings {
  std::chrono::milliseconds retry_delay = RETRY_DELAY;        // level start to first retry tick
  std::chrono::milliseconds batch_interval = BATCH_INTERVAL;  // emitter and retrier tick
  std::chrono::milliseconds in_flight_poll = IN_FLIGHT_POLL;  // producer's wait at the cap
};

enum class RefreshKind { Info, Mods };

// Shared, read-only, by every level of one command.
struct RefreshSetup {
  RefreshTimings timings;
  RefreshQueries queries;
};
using SharedSetup = std::shared_ptr<const RefreshSetup>;

// The commands: run one level of their kind (and every level it starts) to
// its end, then resolve with JSON null. They never reject and log nothing.
rt::awaitable<CommandOutcome> multi_refresh_info(std::shared_ptr<AppHandle> app,
                                                 std::vector<std::string> addrs,
                                                 std::uint8_t retries, RefreshTimings timings = {},
                                                 RefreshQueries queries = {});
rt::awaitable<CommandOutcome> multi_refresh_mods(std::shared_ptr<AppHandle> app,
                                                 std::vector<std::string> addrs,
                                                 std::uint8_t retries, RefreshTimings timings = {},
                                                 RefreshQueries queries = {});

// A level, not yet started: the work begins when it is first awaited, on
// the awaiting task's executor, which must be a strand.
rt::awaitable<void> new_refresh_level(RefreshKind kind, std::shared_ptr<AppHandle> app,
                                      std::vector<std::string> addrs, std::uint8_t retries,
                                      SharedSetup setup);

// The producer. An address the cache does not hold is passed over and the
// walk goes on with the next one.
rt::awaitable<void> spawn_refresh_tasks(RefreshKind kind, std::vector<std::string> addrs,
                                        rt::Sender<query::Server> retry,
                                        rt::Sender<query::Server> done, SharedSetup setup);

// The retrier: with `retries` 0 it releases the retry channel at once (every
// failed record is then dropped); otherwise after the retry delay it ticks,
// and each tick's failed records become a nested level with one retry less.
rt::awaitable<void> retry_failed_servers(std::shared_ptr<AppHandle> app,
                                         rt::Receiver<query::Server> retry, std::uint8_t retries,
                                         RefreshKind kind, SharedSetup setup);

// The per-server tasks: query `addr`; on success fold the reply in, store
// the record and send it to `done`; on failure send the unchanged record to
// `retry`. A send whose receiver is gone drops the record.
rt::awaitable<void> refresh_info_task(std::string addr, query::Server server,
                                      rt::Sender<query::Server> retry,
                                      rt::Sender<query::Server> done, SharedSetup setup);
rt::awaitable<void> refresh_mods_task(std::string addr, query::Server server,
                                      rt::Sender<query::Server> retry,
                                      rt::Sender<query::Server> done, SharedSetup setup);

}  // namespace morvane::service
