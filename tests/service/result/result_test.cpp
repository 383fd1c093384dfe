/*
 * report_result turns a command's outcome into its answer and logs it. A value resolves with the
 * same text and logs "name: OK" at DEBUG; an error rejects with no message and logs the error text
 * at WARN. Each test runs in its own TempCwd, so the logs folder starts empty. Without
 * setup_logging, the answers are the same and no logs folder is created.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "service/result/result.hpp"
#include "shell/logging/logger.hpp"
#include "tests/support/temp_cwd.hpp"

using namespace morvane;

namespace {
// Returns the first file found under logs, or an empty string if there is none. Each test expects
// exactly one file.
std::string only_log_file() {
  for (const auto& e : std::filesystem::directory_iterator("logs")) return read_file(e.path());
  return {};
}
}  // namespace

TEST(ReportResult, SuccessLogsOkAndResolvesWithTheValue) {
  TempCwd cwd;
  ASSERT_TRUE(log::setup_logging(log::LoggerOptions{.out = nullptr}));
  auto answer = service::report_result("load_servers", std::string("\"{}\""));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->text, "\"{}\"");
  const std::string text = only_log_file();
  EXPECT_NE(text.find(" DEBUG] load_servers: OK\n"), std::string::npos) << text;
}

TEST(ReportResult, FailureLogsTheErrorAndRejectsWithNull) {
  TempCwd cwd;
  ASSERT_TRUE(log::setup_logging(log::LoggerOptions{.out = nullptr}));
  // The rejection carries no message, so the error text appears only in the log.
  auto answer = service::report_result("launch", std::unexpected(std::string("Bad DayZ path")));
  ASSERT_FALSE(answer.has_value());
  EXPECT_FALSE(answer.error().message.has_value());
  // Level names are padded to the width of DEBUG, which is why WARN has two spaces before it.
  EXPECT_NE(only_log_file().find("  WARN] launch: Bad DayZ path\n"), std::string::npos);
}

TEST(ReportResult, AnswersTheSameWithoutALogger) {
  TempCwd cwd;
  auto ok = service::report_result("load_subbed_mods", std::string("[1,2]"));
  auto bad = service::report_result("load_mods", std::unexpected(std::string("boom")));
  EXPECT_EQ(ok, service::resolve_json("[1,2]"));
  EXPECT_EQ(bad, service::reject_null());
  EXPECT_FALSE(std::filesystem::exists("logs"));
}
