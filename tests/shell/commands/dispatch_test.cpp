// The command dispatcher, driven with a fake application and fake bodies.
#include <gtest/gtest.h>

#include <future>
#include <limits>

#include <fmt/format.h>

#include "fakes.hpp"
#include "shell/bridge/transport.hpp"

namespace morvane::shell {
namespace {

using service::CommandOutcome;
using service::reject_null;
using service::reject_text;
using service::resolve_json;
using testing::Answers;
using testing::FakeApp;
using testing::FakeWindow;
using testing::RecordingLog;

// What the fake bodies were called with.
struct Calls {
  // Only `bodies` is appended under this mutex; the argument fields below are overwritten by each
  // body and read by a test after it has waited for that body's answer.
  std::mutex mutex;
  std::vector<std::string> bodies;
  std::string addr;
  std::vector<std::string> addrs;
  // Starts at -1, which no u8 retries value can take, so a test can tell whether a refresh body
  // ever stored one.
  int retries = -1;
  std::vector<std::uint64_t> mods;
  std::optional<std::string> password;
  // Set to the handle a body received, so a test can check that it is the fixture's own FakeApp.
  service::AppHandle* app = nullptr;

  // Takes the lock so that appends from bodies finishing on different threads do not interleave.
  void record(std::string name) {
    std::lock_guard lock(mutex);
    bodies.push_back(std::move(name));
  }
};

// A coroutine that records the body's name when it runs and then completes with exactly the
// outcome it was given; the passthrough tests compare against that outcome.
Outcome answer_with(std::shared_ptr<Calls> calls, std::string name, CommandOutcome outcome) {
  calls->record(std::move(name));
  co_return outcome;
}

class DispatchTest : public ::testing::Test {
 protected:
  // Registers the main window under the label "main", then builds a table in which every async
  // command has a body that shares `calls`, stores its decoded arguments there and answers a fixed
  // outcome.
  DispatchTest() {
    app->windows["main"] = main;
    auto b = std::make_shared<CommandTable>();
    b->load_servers.body = [c = calls](NoArgs, auto) {
      // The answer is a JSON string whose text is {}, not an object, so the outcome is seen to
      // pass through as given.
      return answer_with(c, "load_servers", resolve_json("\"{}\""));
    };
    b->load_mods.body = [c = calls](NoArgs, auto) {
      return answer_with(c, "load_mods", resolve_json("[]"));
    };
    b->load_maps.body = [c = calls](NoArgs, auto) {
      // The one body that rejects, with a null rejection, so rejections are seen to pass through
      // as well as resolutions.
      return answer_with(c, "load_maps", reject_null());
    };
    b->load_subbed_mods.body = [c = calls](NoArgs, auto) {
      return answer_with(c, "load_subbed_mods", resolve_json("[1]"));
    };
    b->is_running.body = [c = calls](NoArgs, auto) {
      return answer_with(c, "is_running", resolve_json("false"));
    };
    b->refresh.body = [c = calls](RefreshArgs a, auto) {
      c->addr = a.addr;
      return answer_with(c, "refresh", resolve_json("null"));
    };
    b->multi_refresh_info.body = [c = calls](MultiRefreshArgs a, auto app) {
      c->app = app.get();
      c->addrs = std::move(a.addrs);
      c->retries = a.retries;
      return answer_with(c, "multi_refresh_info", resolve_json("null"));
    };
    b->multi_refresh_mods.body = [c = calls](MultiRefreshArgs a, auto app) {
      c->app = app.get();
      c->addrs = std::move(a.addrs);
      c->retries = a.retries;
      return answer_with(c, "multi_refresh_mods", resolve_json("null"));
    };
    b->launch.body = [c = calls](LaunchArgs a, auto app) {
      c->app = app.get();
      c->addr = std::move(a.addr);
      c->mods = std::move(a.mods);
      c->password = std::move(a.password);
      return answer_with(c, "launch", resolve_json("null"));
    };
    // Published only once it is filled, as a pointer to a const table; a test that needs another
    // body copies this table, changes the copy and swaps the pointer.
    bodies = b;
  }

  // Built on each send, so a test that swaps `bodies` affects only the dispatches after the swap.
  CommandEnv env() { return CommandEnv{app, bodies, &log}; }

  // Dispatches without waiting; arguments_of decodes the arguments from a full invoke message, and
  // the answer is tagged with the command name.
  void send(const std::string& name, std::string_view args = "{}") {
    dispatch_command(
        Invocation(name, testing::arguments_of(name, args), main, answers.responder(name)), env());
  }

  // Sends one command and waits for its answer.
  CommandOutcome call(const std::string& name, std::string_view args = "{}") {
    // The answer to this call is taken to be the entry at index `before`: with 3 answers already
    // stored, it waits for 4 and returns entries()[3].
    const std::size_t before = answers.entries().size();
    send(name, args);
    EXPECT_TRUE(answers.wait_for(before + 1)) << name << " was never answered";
    auto all = answers.entries();
    // After a timeout there is no entry at `before`, so a rejection that no command gives is
    // returned and the test's comparison fails instead of indexing past the end.
    return all.size() > before ? all[before].outcome : reject_text("<no answer>");
  }

  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  std::shared_ptr<FakeWindow> main = std::make_shared<FakeWindow>("main");
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  std::shared_ptr<const CommandTable> bodies;
  RecordingLog log;
  Answers answers;
};

TEST_F(DispatchTest, NamesMatchExactlyOrAreRejectedAsNotFound) {
  // Case, surrounding spaces, a missing or extra character, a hyphen in place of the underscore,
  // the empty name and a trailing newline each make a different name.
  for (std::string name : {"Info", "info ", " info", "INFO", "load_server", "load_servers2",
                           "show-main", "", "launch\n"}) {
    SCOPED_TRACE(name);
    // The rejection is given before dispatch returns, whatever the name.
    send(name, R"({"msg":"x"})");
    auto last = answers.entries().back();
    // The tag is the name as sent, so the rejection went to that invocation's own responder.
    EXPECT_EQ(last.tag, name);
    EXPECT_EQ(last.outcome, reject_text("command " + name + " not found"));
  }
  // No log line and no body: a valid `msg` argument is not acted on when the name is unknown.
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(calls->bodies.empty());
  // The exact name with the same arguments succeeds, so each rejection above came from the name
  // alone.
  EXPECT_EQ(call("info", R"({"msg":"x"})"), resolve_json("null"));
}

TEST_F(DispatchTest, LogCommandsWriteTheirMessageUnchangedAtTheirLevel) {
  const std::pair<const char*, log::Level> levels[] = {
      {"trace", log::Level::Trace}, {"debug", log::Level::Debug}, {"info", log::Level::Info},
      {"warn", log::Level::Warn},   {"error", log::Level::Error},
  };
  // The JSON escape \n in the sent text becomes a real newline here, and the spaces at both ends
  // are kept, so the message is written untrimmed.
  const std::string msg = "  two\nlines \xF0\x9F\x98\x80 ";
  for (auto [name, level] : levels) {
    SCOPED_TRACE(name);
    log.lines.clear();
    // The unknown "extra" key is ignored rather than rejected.
    send(name, R"({"msg":"  two\nlines 😀 ","extra":1})");
    // Read without waiting, which relies on log commands answering before dispatch returns.
    EXPECT_EQ(answers.entries().back().outcome, resolve_json("null"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, level);
    EXPECT_EQ(log.lines[0].second, msg);
  }
}

TEST_F(DispatchTest, LogCommandsBelowTheMaximumLevelWriteNothingButStillAnswer) {
  // The loop below expects enabled() to be false for all five levels when the maximum is Off.
  log.max_level = log::Level::Off;
  for (const char* name : {"trace", "debug", "info", "warn", "error"}) {
    send(name, R"({"msg":"hello"})");
    EXPECT_EQ(answers.entries().back().outcome, resolve_json("null")) << name;
  }
  EXPECT_TRUE(log.lines.empty());

  // The message is still decoded while logging is off.
  send("trace", R"({"msg":7})");
  EXPECT_FALSE(answers.entries().back().outcome.has_value());

  // Under a Warn maximum the test expects Info to be dropped and Warn to be written.
  log.max_level = log::Level::Warn;
  send("info", R"({"msg":"dropped"})");
  send("warn", R"({"msg":"kept"})");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].second, "kept");
}

// A rejection text must name the command and the key; the body never runs.
struct BadArgs {
  // One bad call: the command, its JSON arguments, and the key that the rejection text must
  // contain.
  const char* command;
  const char* args;
  const char* key;
};

TEST_F(DispatchTest, ArgumentErrorsNameCommandAndKeyAndRunNothing) {
  // The cases cover a wrong type, a missing key, null for a required string, a key in the wrong
  // case, retries outside u8 (256 and -1), a fraction, a non-array or mixed array, negative, float
  // or string mod ids, and a non-string password.
  const BadArgs cases[] = {
      {"warn", R"({"msg":5})", "msg"},
      {"warn", R"({})", "msg"},
      {"error", R"({"msg":null})", "msg"},
      {"info", R"({"Msg":"x"})", "msg"},
      {"refresh", R"({})", "addr"},
      {"refresh", R"({"addr":["a"]})", "addr"},
      {"multi_refresh_info", R"({"addrs":["a:1"],"retries":256})", "retries"},
      {"multi_refresh_info", R"({"addrs":["a:1"],"retries":-1})", "retries"},
      {"multi_refresh_mods", R"({"addrs":["a:1"],"retries":1.5})", "retries"},
      {"multi_refresh_mods", R"({"addrs":["a:1"]})", "retries"},
      {"multi_refresh_info", R"({"addrs":"a:1","retries":1})", "addrs"},
      {"multi_refresh_info", R"({"addrs":["a:1",2],"retries":1})", "addrs"},
      {"launch", R"({"addr":"h:1","mods":[1,-2]})", "mods"},
      {"launch", R"({"addr":"h:1","mods":[1.0]})", "mods"},
      {"launch", R"({"addr":"h:1","mods":["1"]})", "mods"},
      {"launch", R"({"addr":"h:1"})", "mods"},
      {"launch", R"({"mods":[]})", "addr"},
      {"launch", R"({"addr":"h:1","mods":[],"password":3})", "password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    auto outcome = call(c.command, c.args);
    ASSERT_FALSE(outcome.has_value());
    ASSERT_TRUE(outcome.error().message.has_value());
    const std::string& text = *outcome.error().message;
    // Only these two substrings are checked, because a missing key and a malformed one produce
    // differently worded texts.
    EXPECT_NE(text.find(c.command), std::string::npos) << text;
    EXPECT_NE(text.find(c.key), std::string::npos) << text;
  }
  // No body recorded a name, and the log commands in the list wrote nothing.
  EXPECT_TRUE(calls->bodies.empty());
  EXPECT_TRUE(log.lines.empty());
}

// A value that does not fit is placed in the message that arguments_of sends.
TEST_F(DispatchTest, MissingAndMalformedKeysGetDifferentTexts) {
  // A missing key gives this short text with no position; a present key of the wrong kind gives
  // the longer text below.
  EXPECT_EQ(call("warn", "{}"), reject_text("command warn missing required key msg"));
  // arguments_of wraps the args as {"kind":"invoke","id":1,"cmd":"warn","args":{"msg":5}}, in
  // which the 5 is the 52nd character, so the column counts the whole message, not the args text.
  EXPECT_EQ(call("warn", R"({"msg":5})"),
            reject_text("invalid args `msg` for command `warn`: invalid type: integer `5`, "
                        "expected a string at line 1 column 52"));
  // Likewise, 256 starts at column 81 of the wrapped multi_refresh_info message: the args' opening
  // brace is column 59, and {"addrs":[],"retries": runs up to column 80.
  EXPECT_EQ(call("multi_refresh_info", R"({"addrs":[],"retries":256})"),
            reject_text("invalid args `retries` for command `multi_refresh_info`: invalid value: "
                        "integer `256`, expected u8 at line 1 column 81"));
}

TEST_F(DispatchTest, AsyncBodiesReceiveDecodedArguments) {
  // The keys are sent in a different order from the record's fields and are still matched by name;
  // 255 is the largest u8.
  EXPECT_EQ(call("multi_refresh_info", R"({"retries":255,"addrs":["1.2.3.4:27016","h:1"]})"),
            resolve_json("null"));
  EXPECT_EQ(calls->addrs, (std::vector<std::string>{"1.2.3.4:27016", "h:1"}));
  EXPECT_EQ(calls->retries, 255);
  // The body received the environment's own app handle.
  EXPECT_EQ(calls->app, app.get());

  EXPECT_EQ(call("multi_refresh_mods", R"({"retries":0,"addrs":[]})"), resolve_json("null"));
  EXPECT_EQ(calls->retries, 0);
  EXPECT_TRUE(calls->addrs.empty());

  // The largest u64 decodes exactly.
  EXPECT_EQ(call("launch", R"({"addr":"h:2302","mods":[0,18446744073709551615],"password":"pw"})"),
            resolve_json("null"));
  EXPECT_EQ(calls->addr, "h:2302");
  EXPECT_EQ(calls->mods,
            (std::vector<std::uint64_t>{0, std::numeric_limits<std::uint64_t>::max()}));
  EXPECT_EQ(calls->password, "pw");

  // An absent password and an explicit null both decode to nullopt; "stale" is set first so that a
  // body leaving the field alone would fail the check.
  for (const char* args :
       {R"({"addr":"h:1","mods":[]})", R"({"addr":"h:1","mods":[],"password":null})"}) {
    calls->password = "stale";
    EXPECT_EQ(call("launch", args), resolve_json("null"));
    EXPECT_EQ(calls->password, std::nullopt) << args;
  }

  EXPECT_EQ(call("refresh", R"({"addr":"10.0.0.1:27016"})"), resolve_json("null"));
  EXPECT_EQ(calls->addr, "10.0.0.1:27016");
}

TEST_F(DispatchTest, AsyncOutcomesPassThroughUnchanged) {
  EXPECT_EQ(call("load_servers"), resolve_json("\"{}\""));
  EXPECT_EQ(call("load_mods"), resolve_json("[]"));
  EXPECT_EQ(call("load_maps"), reject_null());
  EXPECT_EQ(call("load_subbed_mods"), resolve_json("[1]"));
  // Bodies that take NoArgs ignore any keys that are sent.
  EXPECT_EQ(call("is_running", R"({"ignored":true})"), resolve_json("false"));
}

TEST_F(DispatchTest, AsyncAnswersArriveInCompletionOrder) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // A copy of the fixture's table, so every other body still records into `calls`; only
  // load_servers is replaced.
  auto b = std::make_shared<CommandTable>(*bodies);
  b->load_servers.body = [released](NoArgs, auto) -> Outcome {
    auto job = [released] { released.wait(); };  // named: see runtime.hpp
    // The coroutine waits here until `release` is set, which holds its answer back.
    co_await rt::run_blocking(std::move(job));
    co_return resolve_json("\"late\"");
  };
  bodies = b;

  // Sent first but blocked, so load_mods must answer first: answers follow completion, not the
  // order in which commands were sent.
  send("load_servers");
  send("load_mods");
  ASSERT_TRUE(answers.wait_for(1));
  EXPECT_EQ(answers.entries()[0].tag, "load_mods");
  // Unblocks the job so load_servers can finish with its own outcome.
  release.set_value();
  ASSERT_TRUE(answers.wait_for(2));
  auto all = answers.entries();
  EXPECT_EQ(all[1].tag, "load_servers");
  EXPECT_EQ(all[1].outcome, resolve_json("\"late\""));
}

TEST_F(DispatchTest, ABodyThatThrowsStillGetsOneNullAnswer) {
  auto b = std::make_shared<CommandTable>(*bodies);
  // With no co_ keyword in its body, the lambda is an ordinary function, so it throws while being
  // called rather than from inside a coroutine; the dispatcher still answers with a null
  // rejection.
  b->is_running.body = [](NoArgs, auto) -> Outcome { throw std::runtime_error("broken"); };
  bodies = b;
  EXPECT_EQ(call("is_running"), reject_null());
}

TEST_F(DispatchTest, IsDevAnswersFalse) {
  EXPECT_EQ(call("is_dev"), resolve_json("false"));
  // is_dev answers false with or without arguments.
  EXPECT_EQ(call("is_dev", R"({"anything":[1,2]})"), resolve_json("false"));
}

TEST_F(DispatchTest, ShowMainShowsAndFocusesTheMainWindow) {
  EXPECT_EQ(call("show_main"), resolve_json("null"));
  // Show comes before focus.
  EXPECT_EQ(main->calls, (std::vector<std::string>{"show", "focus"}));

  // Already visible, or failing to show: still focused, still null.
  main->calls.clear();
  // FakeWindow records "show" before it returns the error, so the expected call list is the same
  // as above.
  main->fail_show = true;
  EXPECT_EQ(call("show_main"), resolve_json("null"));
  EXPECT_EQ(main->calls, (std::vector<std::string>{"show", "focus"}));

  // With no windows, get_window returns nullptr, and the command still answers null.
  app->windows.clear();
  EXPECT_EQ(call("show_main"), resolve_json("null"));
}

TEST_F(DispatchTest, HideSplashClosesOnlyASplashWindow) {
  // Without a "splash" window the command does nothing to main and still answers null.
  EXPECT_EQ(call("hide_splash"), resolve_json("null"));
  EXPECT_TRUE(main->calls.empty());

  auto splash = std::make_shared<FakeWindow>("splash");
  app->windows["splash"] = splash;
  EXPECT_EQ(call("hide_splash"), resolve_json("null"));
  // Only the window labelled "splash" is closed.
  EXPECT_EQ(splash->calls, (std::vector<std::string>{"close"}));
  EXPECT_TRUE(main->calls.empty());
}

TEST_F(DispatchTest, ArgumentsThatAreNotAnObjectCountAsEmpty) {
  // Arrays, null, strings, numbers and even an array holding a valid object all count as an empty
  // argument object: info reports the key as missing rather than mistyped, and is_dev is
  // unaffected.
  for (const char* args : {"[]", "null", "\"msg\"", "7", "[{\"msg\":\"x\"}]"}) {
    EXPECT_EQ(call("info", args), reject_text("command info missing required key msg")) << args;
    EXPECT_EQ(call("is_dev", args), resolve_json("false")) << args;
  }
}

}  // namespace
}  // namespace morvane::shell

namespace morvane::shell {
namespace {

// With no command table at all, an async command gets a null rejection and no body runs, while the
// built-in is_dev still answers false; neither invocation has a window.
TEST(DispatchBeforeStartup, AsyncCommandsWithoutBodiesAreRejectedNotRun) {
  auto app = std::make_shared<testing::FakeApp>();
  testing::RecordingLog log;
  testing::Answers answers;
  CommandEnv env{app, nullptr, &log};
  dispatch_command(Invocation("load_servers", Arguments(), nullptr, answers.responder("a")), env);
  dispatch_command(Invocation("is_dev", Arguments(), nullptr, answers.responder("b")), env);
  ASSERT_TRUE(answers.wait_for(2));
  EXPECT_EQ(answers.entries()[0].outcome, service::reject_null());
  EXPECT_EQ(answers.entries()[1].outcome, service::resolve_json("false"));
}

}  // namespace
}  // namespace morvane::shell

namespace morvane::shell {
namespace {

// A table whose refresh body is unset answers refresh with a null rejection, while the launch body
// that is set runs exactly once.
TEST(CommandTableRows, ARowWithoutItsBodyIsAnsweredWithNullAndRunsNoOtherBody) {
  auto app = std::make_shared<testing::FakeApp>();
  testing::RecordingLog log;
  testing::Answers answers;
  auto commands = std::make_shared<CommandTable>();
  int ran = 0;
  // `ran` is captured by reference; the test waits for both answers before reading it and before
  // it goes out of scope.
  commands->launch.body = [&ran](LaunchArgs, std::shared_ptr<service::AppHandle>) -> Outcome {
    ++ran;
    co_return service::resolve_json("null");
  };
  const CommandEnv env{app, commands, &log};
  dispatch_command(Invocation("refresh", testing::arguments_of("refresh", R"({"addr":"h:1"})"),
                              nullptr, answers.responder("refresh")),
                   env);
  dispatch_command(
      Invocation("launch", testing::arguments_of("launch", R"({"addr":"h:1","mods":[]})"), nullptr,
                 answers.responder("launch")),
      env);
  ASSERT_TRUE(answers.wait_for(2));
  auto all = answers.entries();
  EXPECT_EQ(all[0].tag, "refresh");
  EXPECT_EQ(all[0].outcome, service::reject_null());
  EXPECT_EQ(all[1].outcome, service::resolve_json("null"));
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace morvane::shell

namespace morvane::shell {
namespace {

// From the page's text to the answer: numbers no integer type holds.
TEST(PageArguments, HugeIntegersAreIgnoredUnderUnusedKeysAndNamedUnderUsedOnes) {
  auto app = std::make_shared<testing::FakeApp>();
  testing::RecordingLog log;
  testing::Answers answers;
  auto commands = std::make_shared<CommandTable>();
  std::vector<std::uint64_t> launched;
  commands->launch.body = [&launched](LaunchArgs a,
                                      std::shared_ptr<service::AppHandle>) -> Outcome {
    launched = a.mods;
    co_return service::resolve_json("null");
  };
  commands->multi_refresh_info.body = [](MultiRefreshArgs,
                                         std::shared_ptr<service::AppHandle>) -> Outcome {
    co_return service::resolve_json("null");
  };
  const CommandEnv env{app, commands, &log};

  struct Case {
    const char* args;
    const char* cmd;
    service::CommandOutcome answer;
    std::vector<std::uint64_t> launched;
  };
  // Huge numbers under keys no command reads are skipped, even nested, negative, or a float too
  // large for a double; under a key that is read they are rejected with the key, the command and
  // the column.
  const Case cases[] = {
      {R"({"addr":"h:1","mods":[7],"extra":18446744073709551616})",
       "launch",
       service::resolve_json("null"),
       {7}},
      {R"({"unused":[-99999999999999999999,{"x":1e400}],"msg":"kept"})",
       "info",
       service::resolve_json("null"),
       {}},
      {R"({"addr":"h:1","mods":[7,18446744073709551616]})",
       "launch",
       service::reject_text("invalid args `mods` for command `launch`: invalid value: integer "
                            "`18446744073709551616`, expected u64 at line 1 column 71"),
       {}},
      {R"({"addrs":[],"retries":18446744073709551616})",
       "multi_refresh_info",
       service::reject_text(
           "invalid args `retries` for command `multi_refresh_info`: invalid value: "
           "integer `18446744073709551616`, expected u8 at line 1 column 81"),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    launched.clear();
    const std::size_t before = answers.entries().size();
    // Built the same way arguments_of builds its message, so the columns in the expected texts
    // count from the same prefix.
    auto m = parse_page_message(
        fmt::format(R"({{"kind":"invoke","id":1,"cmd":"{}","args":{}}})", c.cmd, c.args));
    auto* invoke = std::get_if<InvokeMessage>(&m);
    // A null pointer here means the text was not read as an invoke message.
    ASSERT_NE(invoke, nullptr);
    dispatch_command(
        Invocation(invoke->cmd, std::move(invoke->args), nullptr, answers.responder(c.cmd)), env);
    ASSERT_TRUE(answers.wait_for(before + 1));
    EXPECT_EQ(answers.entries()[before].outcome, c.answer);
    // `launched` is cleared for each case, so a rejected launch leaves it empty.
    EXPECT_EQ(launched, c.launched);
  }
  // Only the info case writes a line, and its message survives the huge numbers beside it.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].second, "kept");
}

}  // namespace
}  // namespace morvane::shell
