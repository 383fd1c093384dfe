/*
 * Gathers refreshed server records on a timer and broadcasts each non-empty batch as one event.
 */
#include "service/servers/batch_emitter.hpp"

#include <boost/asio/this_coro.hpp>

#include "platform/json/writer.hpp"
#include "platform/runtime/interval.hpp"

namespace morvane::service {

std::string batch_payload(const std::vector<query::Server>& batch) {
  // The inner call writes the array text, and the outer call encodes that text as one JSON string.
  return json::to_json(json::to_json(batch, json::FloatForm::Shortest32));
}

rt::awaitable<void> emit_refresh_batches(std::shared_ptr<AppHandle> app, std::string event,
                                         rt::Receiver<query::Server> done,
                                         std::chrono::milliseconds interval) {
  rt::Interval ticks(co_await boost::asio::this_coro::executor, interval);
  std::vector<query::Server> batch;
  for (bool closed = false; !closed;) {
    co_await ticks.tick();
    // The closed flag comes from the same drain, so records sent just before closing still go out
    // on this last tick.
    closed = done.drain_into(batch);
    if (!batch.empty()) {
      app->emit_all(event, batch_payload(batch));
      batch.clear();
    }
  }
}

}  // namespace morvane::service
