#pragma once
// The command handler: finds a command by its exact name and runs it, on the
// calling (main) thread for the synchronous commands, as one task on the
// runtime for every other one.
#include <memory>

#include "shell/commands/command_bodies.hpp"
#include "shell/commands/invocation.hpp"
#include "shell/commands/log_output.hpp"
#include "shell/commands/window_ref.hpp"

namespace morvane::shell {

struct CommandEnv {
  std::shared_ptr<AppContext> app;
  std::shared_ptr<const CommandBodies> bodies;
  LogOutput* log = &process_log();  // lives for the whole process
};

// Called on the main thread, once per invocation, in arrival order.
void dispatch_command(Invocation invocation, const CommandEnv& env);

}  // namespace morvane::shell
