// The bodies of the commands the shell answers itself, on the main thread.
#include "shell/commands/command_table.hpp"
#include "shell/config/config.hpp"

namespace morvane::shell {

MainThreadCommand<LogArgs> log_command(log::Level level) {
  return {[level](const LogArgs& args, const MainThreadScope& scope) {
    if (scope.log.enabled(level)) scope.log.write(level, args.msg);
    return service::resolve_json("null");
  }};
}

service::CommandOutcome is_dev(const NoArgs&, const MainThreadScope&) {
  return service::resolve_json("false");
}

service::CommandOutcome show_main(const NoArgs&, const MainThreadScope& scope) {
  if (auto main = scope.app.get_window(kMainWindow)) {
    // Each step's error is dropped; a failed show still tries to focus.
    (void)main->show();
    (void)main->focus();
  }
  return service::resolve_json("null");
}

service::CommandOutcome hide_splash(const NoArgs&, const MainThreadScope& scope) {
  if (auto splash = scope.app.get_window(kSplashWindow)) (void)splash->close();
  return service::resolve_json("null");
}

}  // namespace morvane::shell
