#pragma once
// The emitter of a multi-server refresh level: every tick of its interval it
// takes what the level's done channel holds and sends it to every window as
// one event, until the channel is closed and drained.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/channel.hpp"
#include "query/server.hpp"
#include "service/app_handle.hpp"

namespace morvane::service {

inline constexpr std::chrono::milliseconds BATCH_INTERVAL{250};

// The payload of a batch event: a JSON string whose text is the compact
// array of the records, each float the shortest decimal of its 32-bit value.
std::string batch_payload(const std::vector<query::Server>& batch);

// Ticks every `interval` (the first tick at once). On each tick it takes
// records without waiting until the channel reports empty or closed, and
// emits them, when there are any, under `event`. It ends after the tick that
// found the channel closed, once that tick's batch is out.
rt::awaitable<void> emit_refresh_batches(std::shared_ptr<AppHandle> app, std::string event,
                                         rt::Receiver<query::Server> done,
                                         std::chrono::milliseconds interval = BATCH_INTERVAL);

}  // namespace morvane::service
