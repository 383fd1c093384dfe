#pragma once
// The application as commands and the service see it, over the web-view
// engine: windows by label, events to every window, and the managed state
// (the Steam client handle).
#include <memory>
#include <mutex>
#include <string>

#include "platform/steam/steam_client.hpp"
#include "platform/webview/webview.hpp"
#include "shell/commands/app_handle.hpp"
#include "shell/config/config.hpp"

namespace morvane::shell {

class ShellApp final : public AppHandle {
 public:
  ShellApp(webview::Engine& engine, Version version) : engine_(engine), version_(version) {}

  webview::Engine& engine() { return engine_; }
  const Version& version() const { return version_; }

  std::shared_ptr<WindowRef> get_window(std::string_view label) override;
  // Any thread: the event reaches every window's page on the UI thread.
  void emit_all(std::string_view event, std::string json) override;

  // Managed state: set once by the start-up hook, kept for the process's life.
  void set_steam_client(steam::SteamClientHandle client);
  steam::SteamClientHandle steam_client() const;

 private:
  webview::Engine& engine_;
  Version version_;
  mutable std::mutex state_mutex_;
  steam::SteamClientHandle steam_client_;
};

// A command's view of one web-view window.
std::shared_ptr<WindowRef> window_ref(std::shared_ptr<webview::Window> window);

}  // namespace morvane::shell
