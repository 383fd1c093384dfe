/*
 * Stands in for the window, application and log that the dispatcher is given, and collects the
 * answers it sends back. FakeWindow and FakeApp record the calls made on them, so tests compare
 * call lists. Answers gives each invocation its own tagged responder and lets a test wait for a
 * number of answers, since async bodies may answer later. arguments_of wraps argument text in a
 * full invoke message and decodes it the way a page message is decoded.
 */
#pragma once
// Fakes for driving the command dispatcher without a window.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/writer.hpp"
#include "shell/bridge/transport.hpp"
#include "shell/commands/dispatch.hpp"

namespace morvane::shell::testing {

class FakeWindow final : public WindowRef {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  WindowResult set_title(std::string_view title) override {
    calls.push_back("title " + std::string(title));
    return {};
  }
  WindowResult show() override {
    calls.push_back("show");
    // "show" is recorded before the failure is returned, so a failed show still appears in
    // `calls`.
    if (fail_show) return std::unexpected(std::string("cannot show"));
    return {};
  }
  WindowResult focus() override {
    calls.push_back("focus");
    return {};
  }
  WindowResult close() override {
    calls.push_back("close");
    return {};
  }

  std::vector<std::string> calls;
  bool fail_show = false;

 private:
  std::string label_;
};

class FakeApp final : public AppHandle {
 public:
  std::shared_ptr<WindowRef> get_window(std::string_view label) override {
    auto it = windows.find(std::string(label));
    // An unknown label gives nullptr, a case that show_main must tolerate.
    return it == windows.end() ? nullptr : it->second;
  }
  void emit_all(std::string_view event, std::string json) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), std::move(json));
  }

  std::map<std::string, std::shared_ptr<FakeWindow>> windows;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
};

// The answers of every invocation, tagged with its name, in arrival order.
class Answers {
 public:
  struct Entry {
    std::string tag;
    service::CommandOutcome outcome;
  };

  std::unique_ptr<Responder> responder(std::string tag) {
    // The responder keeps a raw pointer to this Answers, so Answers must outlive every responder
    // it hands out.
    return std::make_unique<Tagged>(this, std::move(tag));
  }

  // Waits (bounded) until `n` answers have arrived.
  bool wait_for(std::size_t n, std::chrono::seconds bound = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    // Returns false if the bound passes before `n` answers exist.
    return cv_.wait_for(lock, bound, [&] { return entries_.size() >= n; });
  }
  std::vector<Entry> entries() {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it without the lock while later answers keep
    // arriving.
    return entries_;
  }

 private:
  struct Tagged final : Responder {
    Tagged(Answers* a, std::string t) : answers(a), tag(std::move(t)) {}
    void answer(service::CommandOutcome outcome) override {
      std::lock_guard lock(answers->mutex_);
      answers->entries_.push_back({tag, std::move(outcome)});
      answers->cv_.notify_all();
    }
    Answers* answers;
    std::string tag;
  };

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Entry> entries_;
};

class RecordingLog final : public LogOutput {
 public:
  bool enabled(log::Level level) override {
    // Compares the enums' underlying values: a level is enabled when its value is at most
    // max_level's value.
    return static_cast<int>(level) <= static_cast<int>(max_level);
  }
  void write(log::Level level, std::string_view message) override {
    lines.emplace_back(level, std::string(message));
  }

  log::Level max_level = log::Level::Trace;
  std::vector<std::pair<log::Level, std::string>> lines;
};

// The arguments `args` (JSON text) as the page sends them with `command`,
// decoded by the message's walk (a test failure when the message is not read).
inline Arguments arguments_of(std::string_view command, std::string_view args) {
  std::string message = R"({"kind":"invoke","id":1,"cmd":)";
  // The command name is written as a JSON string, so names such as "launch\n" are escaped and do
  // not break the message; `args` is inserted as raw JSON text.
  json::append_json(message, command, json::FloatForm::Shortest32);
  message += R"(,"args":)";
  message += args;
  message += '}';
  auto parsed = parse_page_message(message);
  if (auto* invoke = std::get_if<InvokeMessage>(&parsed)) return std::move(invoke->args);
  // Records a test failure and returns empty arguments, so the dispatch under test still runs.
  ADD_FAILURE() << "unread message " << message;
  return Arguments();
}

}  // namespace morvane::shell::testing
