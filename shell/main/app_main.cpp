#include "shell/main/app_main.hpp"

#include <cstdio>

#include "platform/os/app_data.hpp"
#include "shell/bridge/transport.hpp"
#include "shell/config/config.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/logging/logger.hpp"
#include "shell/main/page_bridge.hpp"
#include "shell/main/setup_hook.hpp"
#include "shell/main/shell_app.hpp"

namespace morvane::shell {

namespace {

constexpr int kFailedStartup = 1;

[[noreturn]] void fail_startup(std::string_view error) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(error.size()), error.data());
  webview::exit_now(kFailedStartup);
}

webview::Result<webview::EngineOptions> engine_options() {
  auto data = os::local_app_data(kIdentifier);
  if (!data) return std::unexpected(webview::Error{data.error()});
  webview::EngineOptions o;
  o.data_dir = *data;
  o.cache_dir = *data / "cache";
  o.scheme = "morvane";
  o.assets = embedded_assets();
  o.user_script = std::string(transport_script());
  o.message_handler = std::string(kMessageHandler);
  o.debug_note = [](std::string note) { MORVANE_DEBUG(log::kTarget, "web view: {}", note); };
  return o;
}

}  // namespace

void app_main(const BodiesFactory& make_bodies) {
  // First, so every later step can log: the logger becomes the sink of the
  // logging interface. Without a log folder the program runs unlogged.
  (void)log::setup_logging();
  // May start the program again (see set_steam_environment), before
  // anything of the program's own but the logger exists. The process is not
  // alone by then: the WebKit library's initialiser has started a thread.
  set_steam_environment();

  auto version = parse_version(kVersionText);
  if (!version) fail_startup(version.error());

  auto options = engine_options();
  if (!options) fail_startup(options.error().message);
  auto engine = webview::Engine::create(std::move(*options));
  if (!engine) fail_startup(engine.error().message);
  // The engine, the application and the command environment live as long as
  // the process: nothing is torn down at exit.
  webview::Engine* ui = engine->release();
  auto* app = new std::shared_ptr<ShellApp>(std::make_shared<ShellApp>(*ui, *version));
  auto* env = new CommandEnv{*app, nullptr};

  auto window = ui->create_window(
      main_window_options(),
      [env](const std::shared_ptr<webview::Window>& from, webview::PageLoad page,
            std::string text) { handle_page_message(*env, from, page, std::move(text)); });
  if (!window) fail_startup(window.error().message);

  auto hook = setup_hook(**app, steam::SteamApi::default_library_path());
  if (!hook) fail_startup(hook.error());
  env->commands = std::make_shared<const CommandTable>(make_bodies((*app)->steam_client()));
  if (auto loaded = (*window)->load(kMainPage); !loaded) fail_startup(loaded.error().message);

  ui->run();
  webview::exit_now(0);
}

}  // namespace morvane::shell
