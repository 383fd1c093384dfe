#include "service/servers/refresh.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "platform/json/writer.hpp"
#include "query/server_update.hpp"
#include "service/servers/server_cache.hpp"

namespace morvane::service {

rt::awaitable<CommandOutcome> refresh(std::string addr, RefreshQueries queries) {
  using namespace boost::asio::experimental::awaitable_operators;

  auto cached = co_await get_server(addr);
  if (!cached) co_return resolve_json("null");
  query::Server server = std::move(*cached);

  // Both run to their end; a failure of one does not cut the other short.
  auto [info, rules] = co_await (queries.info(addr) && queries.rules(addr));
  query::apply_info(server, info);
  query::apply_mods(server, rules);

  co_await put_server(server);
  co_return resolve_json(json::to_json(server, json::FloatForm::Widened64));
}

}  // namespace morvane::service
