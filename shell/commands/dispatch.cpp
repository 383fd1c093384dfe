#include "shell/commands/dispatch.hpp"

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <exception>
#include <type_traits>
#include <utility>

namespace morvane::shell {

namespace {

using service::CommandOutcome;

// The table before start-up: the shell's own bodies only.
const CommandTable& unbound_table() {
  static const CommandTable table;
  return table;
}

template <class Args>
void run_row(const MainThreadCommand<Args>& command, Invocation inv, const CommandEnv& env,
             const std::shared_ptr<const CommandTable>&) {
  if (!command.body) return inv.answer(service::reject_null());
  auto args = inv.args().get<Args>(inv.name());
  if (!args) return inv.answer(service::reject_text(std::move(args.error())));
  inv.answer(command.body(*args, MainThreadScope{*env.app, *env.log}));
}

// One task command: owns its invocation until it has answered. The table is
// held so that the row's body outlives the task.
template <class Args>
rt::awaitable<void> command_task(Invocation inv, std::shared_ptr<AppHandle> app,
                                 [[maybe_unused]] std::shared_ptr<const CommandTable> table,
                                 const TaskCommand<Args>* command) {
  CommandOutcome outcome = service::reject_null();
  try {
    auto args = inv.args().get<Args>(inv.name());
    if (args) {
      outcome = co_await command->body(std::move(*args), std::move(app));
    } else {
      outcome = service::reject_text(std::move(args.error()));
    }
  } catch (const std::exception& e) {
    // A body is not meant to throw; the page still gets its one answer.
    MORVANE_ERROR(log::kTarget, "{}: {}", inv.name(), e.what());
  }
  inv.answer(std::move(outcome));
}

template <class Args>
void run_row(const TaskCommand<Args>& command, Invocation inv, const CommandEnv& env,
             const std::shared_ptr<const CommandTable>& table) {
  if (!table || !command.body) {
    // Start-up has not bound the service yet: answered, never crashed.
    return inv.answer(service::reject_null());
  }
  rt::spawn(command_task<Args>(std::move(inv), env.app, table, &command));
}

using Rows = boost::describe::describe_members<CommandTable, boost::describe::mod_public>;

// Calls `found(row)` with the description of the row named `name`; false
// when no row has that name.
template <class Found>
bool find_row(std::string_view name, Found&& found) {
  bool any = false;
  boost::mp11::mp_for_each<Rows>([&](auto row) {
    if (any || row.name != name) return;
    any = true;
    found(row);
  });
  return any;
}

}  // namespace

void dispatch_command(Invocation invocation, const CommandEnv& env) {
  const CommandTable& table = env.commands ? *env.commands : unbound_table();
  const bool found = find_row(invocation.name(), [&](auto row) {
    run_row(table.*row.pointer, std::move(invocation), env, env.commands);
  });
  if (!found)
    invocation.answer(service::reject_text("command " + invocation.name() + " not found"));
}

bool decode_command_arguments(std::string_view command, json::Value& args, Arguments& out) {
  bool read = true;
  const bool found = find_row(command, [&](auto row) {
    using Row = std::remove_cvref_t<decltype(std::declval<const CommandTable&>().*row.pointer)>;
    read = decode_arguments<typename Row::args_type>(command, args, out);
  });
  if (!found) read = args.skip();
  return read;
}

}  // namespace morvane::shell
