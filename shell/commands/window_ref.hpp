#pragma once
// What a command sees of the application: its windows by label, and the
// service's event sink. The GTK shell implements these; tests pass fakes.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "service/app_handle.hpp"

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

class AppContext : public service::AppHandle {
 public:
  // The live window labelled `label`, or null. Main thread only.
  virtual std::shared_ptr<WindowRef> get_window(std::string_view label) = 0;
};

}  // namespace morvane::shell
