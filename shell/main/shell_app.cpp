#include "shell/main/shell_app.hpp"

#include "shell/bridge/transport.hpp"

namespace morvane::shell {

namespace {

class WebviewWindowRef final : public WindowRef {
 public:
  explicit WebviewWindowRef(std::shared_ptr<webview::Window> window) : window_(std::move(window)) {}
  std::string_view label() const override { return window_->label(); }
  WindowResult set_title(std::string_view title) override { return convert(window_->set_title(title)); }
  WindowResult show() override { return convert(window_->show()); }
  WindowResult focus() override { return convert(window_->focus()); }
  WindowResult close() override { return convert(window_->close()); }

 private:
  static WindowResult convert(webview::Result<> r) {
    if (r) return {};
    return std::unexpected(std::move(r.error().message));
  }
  std::shared_ptr<webview::Window> window_;
};

}  // namespace

std::shared_ptr<WindowRef> window_ref(std::shared_ptr<webview::Window> window) {
  if (!window) return nullptr;
  return std::make_shared<WebviewWindowRef>(std::move(window));
}

webview::Result<std::shared_ptr<webview::Window>> ShellApp::create_window(
    webview::WindowOptions options, webview::MessageHandler on_message) {
  auto window = engine_.create_window(std::move(options), std::move(on_message));
  if (window) windows_.push_back(*window);
  return window;
}

std::shared_ptr<WindowRef> ShellApp::get_window(std::string_view label) {
  return window_ref(engine_.window(label));
}

void ShellApp::emit_all(std::string_view event, std::string json) {
  std::string script = deliver_script(event_json(event, json));
  engine_.dispatch([this, script = std::move(script)] {
    for (const auto& w : windows_)
      if (engine_.window(w->label()) == w) w->eval(script);
  });
}

void ShellApp::set_steam_client(steam::SteamClientHandle client) {
  std::lock_guard lock(state_mutex_);
  steam_client_ = std::move(client);
}

steam::SteamClientHandle ShellApp::steam_client() const {
  std::lock_guard lock(state_mutex_);
  return steam_client_;
}

}  // namespace morvane::shell
