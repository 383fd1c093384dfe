/*
 * Tests the logging layer from several sides: how one line is formatted, how target rules pick a
 * level, and how a Logger writes lines. The Logger tests cover standard output, the per-day file,
 * appending, close-on-exec, open failures and writes from many threads. The Logger tests give it a
 * fixed or settable clock through LoggerOptions and an in-memory stream for its output, so the
 * expected text is exact. The last tests use the process-wide logger through setup_logging,
 * enabled and MORVANE_ERROR, and each relies on starting with nothing installed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "shell/logging/logger.hpp"
#include "tests/support/temp_cwd.hpp"

using namespace morvane::log;
using namespace std::chrono;

namespace {

// A local wall-clock instant built from its parts.
system_clock::time_point local_instant(int y, int mo, int d, int h, int mi, int s, int ms) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 2024-05-01 is stored as 124, 4, 1.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A value of -1 lets mktime work out whether daylight saving applies, so the instant matches the
  // local wall-clock time on either side of a change.
  tm.tm_isdst = -1;
  // mktime reads the fields as local time, and std::tm has no sub-second field, so the
  // milliseconds are added to the converted time point.
  return system_clock::from_time_t(std::mktime(&tm)) + milliseconds(ms);
}

// data and size are declared before file, so they are initialised before open_memstream stores
// their addresses and later writes its buffer and length into them.
struct CapturedStream {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  std::string text() {
    // The memory stream updates data and size only on flush or close, so text() flushes first to
    // see every line written so far.
    std::fflush(file);
    return std::string(data, size);
  }
  ~CapturedStream() {
    // The stream is closed before its buffer is freed, because fclose may still update data.
    std::fclose(file);
    std::free(data);
  }
};

}  // namespace

// The level is padded on the left to five characters, so WARN and INFO get an extra space. The
// milliseconds always take three digits, so 5 prints as 005.
TEST(LogFormat, LevelIsRightAlignedInFiveColumns) {
  const auto t = local_instant(2024, 5, 1, 9, 41, 7, 5);
  struct Case {
    Level level;
    const char* line;
  } cases[] = {
      {Level::Warn, "[09:41:07.005  WARN] Steam not running"},
      {Level::Info, "[09:41:07.005  INFO] Steam not running"},
      {Level::Error, "[09:41:07.005 ERROR] Steam not running"},
      {Level::Debug, "[09:41:07.005 DEBUG] Steam not running"},
      {Level::Trace, "[09:41:07.005 TRACE] Steam not running"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_format(c.level, t, "Steam not running"), c.line);
}

// A rule covers a target that equals it or continues it after "::". "http::clientele" only shares
// letters with "http::client", so it gets the default Trace. Among matching rules the longest
// wins, so "http::protocol::x::y" takes Warn from the added rule over Off.
TEST(TargetFilter, LongestRuleAtAPathBoundaryWins) {
  TargetFilter filter = default_filter();
  filter.set("http::protocol::x", Level::Warn);
  struct Case {
    const char* target;
    Level expected;
  } cases[] = {
      {"morvane", Level::Trace},
      {"morvane::result", Level::Trace},
      {"http::protocol", Level::Off},
      {"http::protocol::conn", Level::Off},
      {"http::protocol::x::y", Level::Warn},
      {"http::client", Level::Off},
      {"http::clientele", Level::Trace},  // shares letters only
      {"http", Level::Trace},
  };
  for (const auto& c : cases) EXPECT_EQ(filter.level_for(c.target), c.expected) << c.target;
  EXPECT_EQ(filter.highest(), Level::Trace);
}

TEST(Logger, WritesStdoutThenTheDailyFileAndSwitchesAtMidnight) {
  TempCwd cwd;
  std::filesystem::create_directory("logs");
  CapturedStream out;
  system_clock::time_point now = local_instant(2024, 5, 1, 23, 59, 59, 999);
  LoggerOptions options;
  options.out = out.file;
  // The clock captures now by reference, so changing now between writes moves the logger across
  // midnight.
  options.clock = [&] { return now; };
  Logger logger(default_filter(), options);

  // The embedded newline is written as it is, with no second header, and the line ends with one
  // newline.
  logger.write(Level::Info, kTarget, "first\nsecond line");
  now = local_instant(2024, 5, 2, 0, 0, 0, 1);
  logger.write(Level::Warn, kTarget, "after midnight");

  EXPECT_EQ(out.text(),
            "[23:59:59.999  INFO] first\nsecond line\n"
            "[00:00:00.001  WARN] after midnight\n");
  // Each line goes to the file named after its own local date, so one millisecond past midnight
  // already lands in the next day's file.
  EXPECT_EQ(read_file("logs/2024-05-01.log"), "[23:59:59.999  INFO] first\nsecond line\n");
  EXPECT_EQ(read_file("logs/2024-05-02.log"), "[00:00:00.001  WARN] after midnight\n");
}

TEST(Logger, AppendsToAnExistingDayFile) {
  TempCwd cwd;
  std::filesystem::create_directory("logs");
  {
    // The temporary stream is flushed and closed at the end of this statement, before the logger
    // opens the file.
    std::ofstream("logs/2024-05-01.log") << "earlier run\n";
  }
  LoggerOptions options;
  // With out set to nullptr, nothing is written to standard output and only the day file receives
  // the line.
  options.out = nullptr;
  options.clock = [] { return local_instant(2024, 5, 1, 12, 0, 0, 0); };
  Logger logger(default_filter(), options);
  logger.write(Level::Error, kTarget, "again");
  EXPECT_EQ(read_file("logs/2024-05-01.log"), "earlier run\n[12:00:00.000 ERROR] again\n");
}

// The open daily file is closed on exec, so no program this process starts
// holds the log open.
TEST(Logger, TheDailyFileIsClosedOnExec) {
  TempCwd cwd;
  std::filesystem::create_directory("logs");
  LoggerOptions options;
  options.out = nullptr;
  options.clock = [] { return local_instant(2024, 5, 1, 12, 0, 0, 0); };
  Logger logger(default_filter(), options);
  logger.write(Level::Info, kTarget, "open now");

  // The path is made canonical so that it can equal the targets read from the /proc/self/fd links.
  const auto file = std::filesystem::canonical("logs/2024-05-01.log");
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // An entry whose link cannot be read gives an empty path, through ec, and is skipped.
    if (std::filesystem::read_symlink(entry.path(), ec) != file) continue;
    ++found;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  // Exactly one open descriptor points at the day file.
  EXPECT_EQ(found, 1);
}

TEST(Logger, AFileThatCannotBeOpenedIsReportedAndRetriedAtTheNextLine) {
  TempCwd cwd;
  CapturedStream out, err;
  LoggerOptions options;
  options.out = out.file;
  options.err = err.file;
  options.clock = [] { return local_instant(2024, 5, 1, 12, 0, 0, 0); };
  Logger logger(default_filter(), options);

  // The open fails because logs/ does not exist yet. The error stream names the file, but standard
  // output still gets the line.
  logger.write(Level::Info, kTarget, "lost for the file");  // no logs/ folder yet
  EXPECT_NE(err.text().find("logs/2024-05-01.log"), std::string::npos);
  std::filesystem::create_directory("logs");
  // This write opens the file again instead of giving up after the first failure.
  logger.write(Level::Info, kTarget, "kept");
  EXPECT_EQ(out.text(), "[12:00:00.000  INFO] lost for the file\n[12:00:00.000  INFO] kept\n");
  EXPECT_EQ(read_file("logs/2024-05-01.log"), "[12:00:00.000  INFO] kept\n");
}

TEST(Logger, LinesFromManyThreadsNeverInterleave) {
  TempCwd cwd;
  std::filesystem::create_directory("logs");
  LoggerOptions options;
  options.out = nullptr;
  // Worked out once: mktime sets the time zone's globals, so the writers must
  // not call it at the same time.
  const auto noon = local_instant(2024, 5, 1, 12, 0, 0, 0);
  options.clock = [noon] { return noon; };
  Logger logger(default_filter(), options);
  constexpr int kThreads = 8, kLines = 500;
  const std::string payload(200, 'x');
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i)
        logger.write(Level::Debug, kTarget, std::to_string(t) + payload);
    });
  }
  // Clearing the vector joins every jthread, so all writes have finished before the file is read.
  threads.clear();
  std::istringstream lines(read_file("logs/2024-05-01.log"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // Every line must be 21 header bytes plus the one-digit thread number plus 200 payload bytes,
    // that is 222. Two interleaved writes would break that length.
    ASSERT_EQ(line.size(), std::string("[12:00:00.000 DEBUG] ").size() + 1 + payload.size())
        << line;
  }
  // 8 threads times 500 lines gives 4000 lines.
  EXPECT_EQ(count, kThreads * kLines);
}

// Each test runs in a process of its own, so the process-wide logger starts uninstalled.
TEST(ProcessLogger, IsOffUntilSetUpAndFiltersTheHttpTargets) {
  TempCwd cwd;
  EXPECT_FALSE(enabled(Level::Error, kTarget));
  // setup_logging creates the logs folder itself.
  ASSERT_TRUE(setup_logging(LoggerOptions{.out = nullptr}));
  EXPECT_TRUE(std::filesystem::is_directory("logs"));
  EXPECT_TRUE(enabled(Level::Trace, kTarget));
  EXPECT_TRUE(enabled(Level::Trace, "some::platform::component"));
  EXPECT_FALSE(enabled(Level::Error, "http::client::pool"));
  EXPECT_FALSE(enabled(Level::Error, "http::protocol"));
}

TEST(ProcessLogger, ALogsFileInTheWayMeansNoLoggingAtAll) {
  TempCwd cwd;
  {
    std::ofstream("logs") << "a plain file";
  }
  // setup_logging fails when a plain file named logs is in the way, and no logger is installed.
  EXPECT_FALSE(setup_logging());
  bool formatted = false;
  auto probe = [&] {
    formatted = true;
    return "x";
  };
  // The macro checks the level before it evaluates its arguments, so probe is never called.
  MORVANE_ERROR(kTarget, "{}", probe());
  EXPECT_FALSE(formatted);  // the message was never built
  EXPECT_EQ(read_file("logs"), "a plain file");
}
