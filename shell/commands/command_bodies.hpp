#pragma once
// The bodies of the asynchronous commands, as the dispatcher calls them once
// their arguments are decoded. The program binds them to the service (with
// the directory address and the Steam client handle); tests bind fakes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "service/app_handle.hpp"
#include "service/outcome.hpp"

namespace morvane::shell {

using Outcome = rt::awaitable<service::CommandOutcome>;
using AppPtr = std::shared_ptr<service::AppHandle>;

struct CommandBodies {
  std::function<Outcome()> load_servers;
  std::function<Outcome()> load_mods;
  std::function<Outcome()> load_maps;
  std::function<Outcome()> load_subbed_mods;
  std::function<Outcome(std::string addr)> refresh;
  std::function<Outcome(AppPtr app, std::vector<std::string> addrs, std::uint8_t retries)>
      multi_refresh_info;
  std::function<Outcome(AppPtr app, std::vector<std::string> addrs, std::uint8_t retries)>
      multi_refresh_mods;
  std::function<Outcome()> is_running;
  std::function<Outcome(AppPtr app, std::string addr, std::vector<std::uint64_t> mods,
                        std::optional<std::string> password)>
      launch;
};

}  // namespace morvane::shell
