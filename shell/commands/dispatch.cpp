#include "shell/commands/dispatch.hpp"

#include <array>
#include <exception>
#include <optional>
#include <utility>

namespace morvane::shell {

namespace {

using service::CommandOutcome;

constexpr std::string_view kMainWindow = "main";
constexpr std::string_view kSplashWindow = "splash";

std::optional<log::Level> log_level_of(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, log::Level>, 5> levels{{
      {"trace", log::Level::Trace},
      {"debug", log::Level::Debug},
      {"info", log::Level::Info},
      {"warn", log::Level::Warn},
      {"error", log::Level::Error},
  }};
  for (const auto& [command, level] : levels)
    if (command == name) return level;
  return std::nullopt;
}

constexpr std::array<std::string_view, 9> kAsyncCommands{
    "load_servers", "load_mods",          "load_maps",  "load_subbed_mods", "refresh",
    "multi_refresh_info", "multi_refresh_mods", "is_running", "launch"};

bool is_async(std::string_view name) {
  for (auto command : kAsyncCommands)
    if (command == name) return true;
  return false;
}

CommandOutcome run_log_command(const Invocation& inv, log::Level level, LogOutput& log) {
  auto msg = inv.args().string(inv.name(), "msg");
  if (!msg) return service::reject_text(std::move(msg.error()));
  if (log.enabled(level)) log.write(level, *msg);
  return service::resolve_json("null");
}

CommandOutcome show_main(AppContext& app) {
  if (auto main = app.get_window(kMainWindow)) {
    // Each step's error is dropped; a failed show still tries to focus.
    (void)main->show();
    (void)main->focus();
  }
  return service::resolve_json("null");
}

CommandOutcome hide_splash(AppContext& app) {
  if (auto splash = app.get_window(kSplashWindow)) (void)splash->close();
  return service::resolve_json("null");
}

std::optional<CommandOutcome> run_sync(const Invocation& inv, const CommandEnv& env) {
  const std::string& name = inv.name();
  if (auto level = log_level_of(name)) return run_log_command(inv, *level, *env.log);
  if (name == "is_dev") return service::resolve_json("false");
  if (name == "show_main") return show_main(*env.app);
  if (name == "hide_splash") return hide_splash(*env.app);
  return std::nullopt;
}

Outcome rejected(std::string text) { co_return service::reject_text(std::move(text)); }

// Decodes the arguments of asynchronous command `name` and runs its body.
Outcome run_body(const std::string& name, const Arguments& args, AppPtr app,
                 const CommandBodies& bodies) {
  if (name == "load_servers") return bodies.load_servers();
  if (name == "load_mods") return bodies.load_mods();
  if (name == "load_maps") return bodies.load_maps();
  if (name == "load_subbed_mods") return bodies.load_subbed_mods();
  if (name == "is_running") return bodies.is_running();
  if (name == "refresh") {
    auto addr = args.string(name, "addr");
    if (!addr) return rejected(std::move(addr.error()));
    return bodies.refresh(std::move(*addr));
  }
  if (name == "multi_refresh_info" || name == "multi_refresh_mods") {
    auto addrs = args.string_list(name, "addrs");
    if (!addrs) return rejected(std::move(addrs.error()));
    auto retries = args.u8(name, "retries");
    if (!retries) return rejected(std::move(retries.error()));
    const auto& body =
        name == "multi_refresh_info" ? bodies.multi_refresh_info : bodies.multi_refresh_mods;
    return body(std::move(app), std::move(*addrs), *retries);
  }
  // launch
  auto addr = args.string(name, "addr");
  if (!addr) return rejected(std::move(addr.error()));
  auto mods = args.u64_list(name, "mods");
  if (!mods) return rejected(std::move(mods.error()));
  auto password = args.optional_string(name, "password");
  if (!password) return rejected(std::move(password.error()));
  return bodies.launch(std::move(app), std::move(*addr), std::move(*mods), std::move(*password));
}

// One asynchronous command: owns its invocation until it has answered.
rt::awaitable<void> command_task(Invocation inv, std::shared_ptr<AppContext> app,
                                 std::shared_ptr<const CommandBodies> bodies) {
  CommandOutcome outcome = service::reject_null();
  try {
    outcome = co_await run_body(inv.name(), inv.args(), std::move(app), *bodies);
  } catch (const std::exception& e) {
    // A body is not meant to throw; the page still gets its one answer.
    MORVANE_ERROR(log::kTarget, "{}: {}", inv.name(), e.what());
  }
  inv.answer(std::move(outcome));
}

}  // namespace

void dispatch_command(Invocation invocation, const CommandEnv& env) {
  if (auto outcome = run_sync(invocation, env)) {
    invocation.answer(std::move(*outcome));
    return;
  }
  if (!is_async(invocation.name())) {
    invocation.answer(service::reject_text("command " + invocation.name() + " not found"));
    return;
  }
  if (!env.bodies) {
    // Start-up has not bound the service yet: answered, never crashed.
    invocation.answer(service::reject_null());
    return;
  }
  rt::spawn(command_task(std::move(invocation), env.app, env.bodies));
}

}  // namespace morvane::shell
