#pragma once
// What a command sees of one window. The GTK shell implements it; tests pass
// fakes.
#include <expected>
#include <string>
#include <string_view>

namespace morvane::shell {

using WindowResult = std::expected<void, std::string>;

class WindowRef {
 public:
  virtual ~WindowRef() = default;
  virtual std::string_view label() const = 0;
  // Must be called on the main thread.
  virtual WindowResult set_title(std::string_view title) = 0;
  virtual WindowResult show() = 0;
  virtual WindowResult focus() = 0;
  virtual WindowResult close() = 0;
};

}  // namespace morvane::shell
