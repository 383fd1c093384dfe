#pragma once
// The command table: one row per command the page may send. A row's member
// name is the command's name, its type says where the command runs (on the
// main thread or as one task on the runtime's workers) and which described
// record its arguments decode into, and its value is the body. The shell's
// own bodies are bound here; start-up binds the service's bodies (see
// shell/main/service_bodies.cpp) and tests bind fakes. A command is added by
// adding its row, in the struct and in its description below (a row or an
// argument left out of a description does not compile), and to the page's
// map of the commands, ui/src/bridge/commands.ts, and its copy of this table,
// ui/src/bridge/command_table.json (the CommandTableDescription test prints
// the text that file must hold).
#include <boost/describe/class.hpp>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/pfr/core.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "service/outcome.hpp"
#include "shell/commands/app_handle.hpp"
#include "shell/commands/log_output.hpp"

namespace morvane::shell {

// Argument records: the keys the page sends, in the order they are checked.
struct NoArgs {};
struct LogArgs {
  std::string msg;
};
struct RefreshArgs {
  std::string addr;
};
struct MultiRefreshArgs {
  std::vector<std::string> addrs;
  std::uint8_t retries = 0;
};
struct LaunchArgs {
  std::string addr;
  std::vector<std::uint64_t> mods;
  std::optional<std::string> password;
};
BOOST_DESCRIBE_STRUCT(NoArgs, (), ())
BOOST_DESCRIBE_STRUCT(LogArgs, (), (msg))
BOOST_DESCRIBE_STRUCT(RefreshArgs, (), (addr))
BOOST_DESCRIBE_STRUCT(MultiRefreshArgs, (), (addrs, retries))
BOOST_DESCRIBE_STRUCT(LaunchArgs, (), (addr, mods, password))

// What a main-thread body may use besides its arguments.
struct MainThreadScope {
  AppHandle& app;
  LogOutput& log;
};

// A command run at once on the main thread, answered before dispatch returns.
template <class Args>
struct MainThreadCommand {
  using args_type = Args;
  std::function<service::CommandOutcome(const Args&, const MainThreadScope&)> body;
};

using Outcome = rt::awaitable<service::CommandOutcome>;

// A command run as one task on the runtime's workers. The body gets the
// application handle; an unbound body is answered with a null rejection.
template <class Args>
struct TaskCommand {
  using args_type = Args;
  std::function<Outcome(Args, std::shared_ptr<service::AppHandle>)> body;
};

// The shell's own bodies.
MainThreadCommand<LogArgs> log_command(log::Level level);
service::CommandOutcome is_dev(const NoArgs&, const MainThreadScope&);
service::CommandOutcome show_main(const NoArgs&, const MainThreadScope&);
service::CommandOutcome hide_splash(const NoArgs&, const MainThreadScope&);

struct CommandTable {
  MainThreadCommand<LogArgs> trace = log_command(log::Level::Trace);
  MainThreadCommand<LogArgs> debug = log_command(log::Level::Debug);
  MainThreadCommand<LogArgs> info = log_command(log::Level::Info);
  MainThreadCommand<LogArgs> warn = log_command(log::Level::Warn);
  MainThreadCommand<LogArgs> error = log_command(log::Level::Error);
  MainThreadCommand<NoArgs> is_dev{shell::is_dev};
  MainThreadCommand<NoArgs> show_main{shell::show_main};
  MainThreadCommand<NoArgs> hide_splash{shell::hide_splash};
  TaskCommand<NoArgs> load_servers;
  TaskCommand<NoArgs> load_mods;
  TaskCommand<NoArgs> load_maps;
  TaskCommand<NoArgs> load_subbed_mods;
  TaskCommand<RefreshArgs> refresh;
  TaskCommand<MultiRefreshArgs> multi_refresh_info;
  TaskCommand<MultiRefreshArgs> multi_refresh_mods;
  TaskCommand<NoArgs> is_running;
  TaskCommand<LaunchArgs> launch;
};
BOOST_DESCRIBE_STRUCT(CommandTable, (),
                      (trace, debug, info, warn, error, is_dev, show_main, hide_splash,
                       load_servers, load_mods, load_maps, load_subbed_mods, refresh,
                       multi_refresh_info, multi_refresh_mods, is_running, launch))

// A row left out of the description above would compile and be "not found".
static_assert(
    boost::pfr::tuple_size_v<CommandTable> ==
        boost::mp11::mp_size<
            boost::describe::describe_members<CommandTable, boost::describe::mod_public>>::value,
    "a row of the command table is missing from its BOOST_DESCRIBE_STRUCT list");

}  // namespace morvane::shell
