/*
 * Formats and parses the three-number version and builds the main window's options;
 * main_window_options calls app_icon, so every call draws a fresh 32 x 32 RGBA buffer.
 */
#include "shell/config/config.hpp"

#include <fmt/format.h>

#include <charconv>

namespace morvane::shell {

std::string Version::text() const { return fmt::format("{}.{}.{}", major, minor, patch); }

std::expected<Version, std::string> parse_version(std::string_view text) {
  Version v;
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  // Each pass reads one number, after a dot from the second pass on, and any break falls through
  // to the error: "1.2" fails at the missing dot, "1.02.3" at the leading zero, and "1.2.3x"
  // because text remains after the patch.
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') break;
      ++p;
    }
    // No leading zeros in a semantic version's numbers.
    if (p != end && *p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9') break;
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc() || next == p) break;
    p = next;
    if (i == 2 && p == end) return v;
  }
  return std::unexpected(fmt::format("invalid version \"{}\"", text));
}

webview::WindowOptions main_window_options() {
  webview::WindowOptions w;
  w.label = std::string(kMainWindow);
  w.title = std::string(kProductName);
  w.entry.clear();
  w.width = 1280;
  w.height = 720;
  w.resizable = false;
  w.maximizable = false;
  w.visible = false;
  w.centred = true;
  w.focused = true;
  w.icon = app_icon();
  return w;
}

webview::Icon app_icon() {
  // A slate disc with a green ring and a light centre dot: drawn here so the
  // program carries no image file.
  constexpr int kSize = 32;
  webview::Icon icon{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Distances run from each pixel's centre, and r is squared, so it is compared with squared
      // radii: pixel (16,16) gives r = 0.5, the centre dot, while corner (0,0) gives 480.5, past
      // 15 squared, and keeps its zero alpha.
      const double dx = x + 0.5 - kSize / 2.0;
      const double dy = y + 0.5 - kSize / 2.0;
      const double r = dx * dx + dy * dy;
      std::uint8_t* px = &icon.rgba[(y * kSize + x) * 4];
      auto paint = [px](std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        px[0] = red;
        px[1] = green;
        px[2] = blue;
        px[3] = 255;
      };
      if (r <= 4.0 * 4.0)
        paint(226, 232, 240);
      else if (r <= 10.0 * 10.0)
        paint(30, 41, 59);
      else if (r <= 15.0 * 15.0)
        paint(34, 197, 94);
    }
  }
  return icon;
}

}  // namespace morvane::shell
