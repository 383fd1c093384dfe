#pragma once
// Helpers for the end-to-end tests: a scripted HTTP service on loopback,
// directory records as JSON text, running a command task with a bound, and
// capturing the log.
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "tools/directory-server/directory_server.hpp"
#include "tools/directory-server/gzip_encode.hpp"

namespace morvane::test {

// Runs `task` on the worker pool and waits for it, at most `bound`.
template <class T>
T run_task(rt::awaitable<T> task, std::chrono::seconds bound = std::chrono::seconds(60)) {
  auto future = boost::asio::co_spawn(rt::workers(), std::move(task), boost::asio::use_future);
  if (future.wait_for(bound) != std::future_status::ready) {
    ADD_FAILURE() << "the task did not finish within " << bound.count() << " s";
    std::abort();  // its frame still refers to this test's state
  }
  return future.get();
}

// One HTTP service on 127.0.0.1, port 0, for the whole test program; each
// test sets the routes it needs.
tools::DirectoryServer& http_service();

// A directory record as JSON: the 23 fields in order with plausible values;
// `set` replaces a field's value text (or adds a key that names no field),
// `drop` removes a field.
class RecordText {
 public:
  RecordText(std::string host, int query_port);
  RecordText& set(const std::string& key, std::string value_text);
  RecordText& drop(const std::string& key);
  std::string object() const;
  // The values in order, without keys (the array form).
  std::string array() const;
  std::string key() const { return host_ + ":" + std::to_string(port_); }

 private:
  std::string host_;
  int port_;
  std::vector<std::pair<std::string, std::string>> fields_;
};

// {"k1":v1,"k2":v2,...} from (member name, value text) pairs, in order.
std::string directory_of(const std::vector<std::pair<std::string, std::string>>& members);

// The process-wide logger of the test program, writing to a temporary file
// that tests read back. Installed on first use; lines accumulate.
class LogCapture {
 public:
  static LogCapture& instance();
  // The length of the log so far; pass it to since().
  std::size_t mark() const;
  // What was logged after `mark`.
  std::string since(std::size_t mark) const;

 private:
  LogCapture();
  std::string all() const;
  std::FILE* out_;
};

}  // namespace morvane::test
