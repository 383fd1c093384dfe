/*
 * Adapts the web-view engine to the AppHandle interface that commands see: windows are wrapped as
 * WindowRefs, events become one delivery script run in every window, and the Steam client handle
 * is kept under a mutex.
 */
#include "shell/main/shell_app.hpp"

#include "shell/bridge/transport.hpp"

namespace morvane::shell {

namespace {

class WebviewWindowRef final : public WindowRef {
 public:
  explicit WebviewWindowRef(std::shared_ptr<webview::Window> window) : window_(std::move(window)) {}
  std::string_view label() const override { return window_->label(); }
  WindowResult set_title(std::string_view title) override {
    return convert(window_->set_title(title));
  }
  WindowResult show() override { return convert(window_->show()); }
  WindowResult focus() override { return convert(window_->focus()); }
  WindowResult close() override { return convert(window_->close()); }

 private:
  // Keeps only the error's message text, the form WindowResult carries.
  static WindowResult convert(webview::Result<> r) {
    if (r) return {};
    return std::unexpected(std::move(r.error().message));
  }
  std::shared_ptr<webview::Window> window_;
};

}  // namespace

std::shared_ptr<WindowRef> window_ref(std::shared_ptr<webview::Window> window) {
  // A null window yields a null reference rather than a wrapper around null.
  if (!window) return nullptr;
  return std::make_shared<WebviewWindowRef>(std::move(window));
}

std::shared_ptr<WindowRef> ShellApp::get_window(std::string_view label) {
  return window_ref(engine_.window(label));
}

void ShellApp::emit_all(std::string_view event, std::string json) {
  // The script is built on the caller's thread; the window list is read only when the dispatched
  // task runs on the UI thread.
  std::string script = deliver_script(event_json(event, json));
  engine_.dispatch([this, script = std::move(script)] {
    for (const auto& w : engine_.windows()) w->eval(script);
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
