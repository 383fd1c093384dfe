// The log commands through the real process logger (its own executable: the
// logger it installs stays for the rest of the process).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes.hpp"
#include "shell/logging/logger.hpp"

namespace morvane::shell {
namespace {

std::string read_all(std::FILE* f) {
  // Flushes what the logger wrote through this FILE and rewinds it, so the whole text is read from
  // the start.
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

TEST(LogCommands, WriteThroughTheProcessLoggerOnlyOnceItIsInstalled) {
  auto app = std::make_shared<testing::FakeApp>();
  testing::Answers answers;
  CommandEnv env{app, std::make_shared<CommandTable>(), &process_log()};
  auto send = [&](const char* name, const char* args) {
    dispatch_command(
        Invocation(name, testing::arguments_of(name, args), nullptr, answers.responder(name)), env);
    return answers.entries().back().outcome;
  };

  // Logging off (no logger yet): still decoded and answered, nothing written.
  EXPECT_EQ(send("trace", R"({"msg":"early"})"), service::resolve_json("null"));
  // A message of the wrong kind is rejected even while logging is off.
  EXPECT_FALSE(send("trace", R"({"msg":1})").has_value());

  const auto folder = std::filesystem::temp_directory_path() /
                      ("morvane-log-commands-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  log::LoggerOptions options;
  options.folder = folder;
  options.out = out;
  // From here on, log lines reach `out`.
  log::install(std::make_unique<log::Logger>(log::default_filter(), options));

  EXPECT_EQ(send("debug", R"({"msg":"two\nlines"})"), service::resolve_json("null"));
  EXPECT_EQ(send("warn", R"({"msg":"careful"})"), service::resolve_json("null"));
  const std::string text = read_all(out);
  // The message sent before install never reaches the output.
  EXPECT_EQ(text.find("early"), std::string::npos);
  // The message's own newline is kept inside the line, and one more newline ends it.
  EXPECT_NE(text.find(" DEBUG] two\nlines\n"), std::string::npos) << text;
  // Expects two spaces before WARN but only one before DEBUG.
  EXPECT_NE(text.find("  WARN] careful\n"), std::string::npos) << text;
  std::fclose(out);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace morvane::shell
