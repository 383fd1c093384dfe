#pragma once
// What the service sees of the application: it can send an event to every
// window. The shell implements it for its window; tests pass a recorder.
#include <string>
#include <string_view>

namespace morvane::service {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends event `event` with the payload `json` (a complete JSON value as
  // text) to every window. Safe to call from any thread.
  virtual void emit_all(std::string_view event, std::string json) = 0;
};

}  // namespace morvane::service
