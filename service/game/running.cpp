#include "service/game/running.hpp"

#include <algorithm>

#include "platform/os/process_list.hpp"

namespace morvane::service {

rt::awaitable<CommandOutcome> is_running() {
  // Reading /proc is file work; it runs on the blocking pool.
  const bool found = co_await rt::run_blocking([] {
    const auto names = os::process_names();
    return std::ranges::any_of(names, [](const std::string& n) { return n == kGameProcessName; });
  });
  co_return resolve_json(found ? "true" : "false");
}

}  // namespace morvane::service
