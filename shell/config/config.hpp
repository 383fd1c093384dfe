#pragma once
// The configuration built into the program: product, version, identifier and
// the one window.
#include <expected>
#include <string>
#include <string_view>

#include "platform/webview/webview.hpp"
#include "shell/config/version.hpp"  // generated from version.hpp.in

namespace morvane::shell {

struct Version {
  unsigned major = 0, minor = 0, patch = 0;
  std::string text() const;
};

// A semantic version "MAJOR.MINOR.PATCH" (no pre-release or build part).
std::expected<Version, std::string> parse_version(std::string_view text);

inline constexpr std::string_view kProductName = "Morvane";
inline constexpr std::string_view kIdentifier = "io.tesquil.morvane";
inline constexpr std::string_view kMainWindow = "main";
// A label no window of this program has: `hide_splash` looks it up.
inline constexpr std::string_view kSplashWindow = "splash";
inline constexpr std::string_view kMainPage = "/index.html";

// The window "main": 1280 x 720, centred, fixed size, created hidden, the
// shell's placeholder title (the start-up hook replaces it). Its page is
// loaded once start-up has succeeded (`kMainPage`), so that no command can
// arrive while the start-up hook runs, its message box included.
webview::WindowOptions main_window_options();

// The built-in 32 x 32 RGBA window icon (4,096 bytes).
webview::Icon app_icon();

}  // namespace morvane::shell
