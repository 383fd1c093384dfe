// The logging interface with a recording sink: what reaches the sink, and
// that a disabled message is never formatted.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/log/log.hpp"

using namespace morvane::log;

namespace {

using Line = std::tuple<Level, std::string, std::string>;

// Takes Info and above, and nothing under the target "quiet".
class RecordingSink final : public Sink {
 public:
  explicit RecordingSink(std::vector<Line>& lines) : lines_(lines) {}
  Level highest() const override { return Level::Info; }
  bool enabled(Level level, std::string_view target) const override {
    ++asked;
    return target != "quiet" && static_cast<int>(level) <= static_cast<int>(Level::Info);
  }
  void write(Level level, std::string_view target, std::string_view message) override {
    lines_.emplace_back(level, std::string(target), std::string(message));
  }
  mutable int asked = 0;

 private:
  std::vector<Line>& lines_;
};

}  // namespace

// Each test runs in a process of its own, so no sink is installed at its start.
TEST(LogInterface, MessagesReachTheInstalledSinkWithTheirLevelAndTarget) {
  int formatted = 0;
  auto probe = [&] { return ++formatted; };
  MORVANE_ERROR(kTarget, "{}", probe());  // no sink yet: off
  EXPECT_FALSE(enabled(Level::Error, kTarget));

  std::vector<Line> lines;
  auto owned = std::make_unique<RecordingSink>(lines);
  RecordingSink* sink = owned.get();
  install(std::move(owned));

  MORVANE_WARN(kTarget, "careful {}", probe());
  MORVANE_INFO("morvane::game", "Downloading {}", 111);
  MORVANE_ERROR("quiet", "{}", probe());  // the sink refuses the target
  const int asked = sink->asked;
  MORVANE_DEBUG(kTarget, "{}", probe());  // above the sink's highest: not even asked
  MORVANE_TRACE(kTarget, "{}", probe());

  EXPECT_EQ(lines, (std::vector<Line>{{Level::Warn, "morvane", "careful 1"},
                                      {Level::Info, "morvane::game", "Downloading 111"}}));
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(sink->asked, asked);
}
