#pragma once
// The application handle as commands see it: the service's view (events to
// every window) plus the windows by label. The GTK shell implements it;
// tests pass a fake.
#include <memory>
#include <string_view>

#include "service/app_handle.hpp"
#include "shell/commands/window_ref.hpp"

namespace morvane::shell {

class AppHandle : public service::AppHandle {
 public:
  // The live window labelled `label`, or null. Main thread only.
  virtual std::shared_ptr<WindowRef> get_window(std::string_view label) = 0;
};

}  // namespace morvane::shell
