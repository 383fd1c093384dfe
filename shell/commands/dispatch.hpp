#pragma once
// The command handler: finds a command of the command table by its exact
// name and runs it where its row says, on the calling (main) thread or as
// one task on the runtime.
#include <memory>
#include <string_view>

#include "platform/json/value_walk.hpp"
#include "shell/commands/app_handle.hpp"
#include "shell/commands/command_table.hpp"
#include "shell/commands/invocation.hpp"
#include "shell/commands/log_output.hpp"

namespace morvane::shell {

struct CommandEnv {
  std::shared_ptr<AppHandle> app;
  // Null until start-up has bound the service's bodies: the shell's own
  // commands run meanwhile, every other one is answered with null.
  std::shared_ptr<const CommandTable> commands;
  LogOutput* log = &process_log();  // lives for the whole process
};

// Called on the main thread, once per invocation, in arrival order.
void dispatch_command(Invocation invocation, const CommandEnv& env);

// Decodes `args`, the arguments value sent with `command` (a value of the
// message's walk, which this consumes), into the record of the command's row,
// as decode_arguments does. A name with no row has its arguments only
// checked: dispatch rejects it. False when the text is not well-formed.
bool decode_command_arguments(std::string_view command, json::Value& args, Arguments& out);

}  // namespace morvane::shell
