#pragma once
// One command sent by the page: its name, its arguments, the window that
// sent it and the responder through which it is answered exactly once.
#include <atomic>
#include <memory>
#include <string>

#include "service/outcome.hpp"
#include "shell/commands/arguments.hpp"
#include "shell/commands/window_ref.hpp"

namespace morvane::shell {

class Responder {
 public:
  virtual ~Responder() = default;
  // Called once per invocation, from any thread.
  virtual void answer(service::CommandOutcome outcome) = 0;
};

class Invocation {
 public:
  Invocation(std::string name, Arguments args, std::shared_ptr<WindowRef> window,
             std::unique_ptr<Responder> responder)
      : name_(std::move(name)),
        args_(std::move(args)),
        window_(std::move(window)),
        responder_(std::move(responder)) {}
  Invocation(Invocation&&) noexcept = default;
  Invocation& operator=(Invocation&&) noexcept = default;

  const std::string& name() const { return name_; }
  const Arguments& args() const { return args_; }
  const std::shared_ptr<WindowRef>& window() const { return window_; }

  // Gives the answer; every later call is ignored.
  void answer(service::CommandOutcome outcome) {
    if (auto r = std::move(responder_)) r->answer(std::move(outcome));
  }

 private:
  std::string name_;
  Arguments args_;
  std::shared_ptr<WindowRef> window_;
  std::unique_ptr<Responder> responder_;
};

}  // namespace morvane::shell
