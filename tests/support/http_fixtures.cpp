/*
 * Backs the end-to-end test helpers with four pieces: a directory server shared by all tests and
 * started on first use, a builder for directory records, a joiner for whole directory documents,
 * and a log sink that tests read back by offset. RecordText keeps its fields as ordered pairs of
 * key and JSON value text, so object() and array() list the values in the same order, and set and
 * drop edit that list in place. LogCapture installs the process logger once. A test calls mark()
 * before the code it watches and since() after it.
 */
#include "tests/support/http_fixtures.hpp"

#include <random>

#include "shell/logging/logger.hpp"

namespace morvane::test {

// The lambda runs once, on the first call, under thread-safe static initialisation. A server that
// cannot start aborts the whole program, because every later caller would get no server.
tools::DirectoryServer& http_service() {
  static auto server = [] {
    auto started = tools::DirectoryServer::start({});
    if (!started) {
      ADD_FAILURE() << started.error();
      std::abort();
    }
    return std::move(*started);
  }();
  return *server;
}

RecordText::RecordText(std::string host, int query_port)
    : host_(std::move(host)), port_(query_port) {
  fields_ = {
      {"name", "\"Test server " + host_ + "\""},
      {"host", "\"" + host_ + "\""},
      {"game_port", "2302"},
      {"query_port", std::to_string(port_)},
      {"country", "\"DE\""},
      {"region", "\"EU\""},
      {"flags", "1"},
      {"players", "12"},
      {"slots", "60"},
      {"queue", "0"},
      {"map", "\"chernarusplus\""},
      {"time", "\"12:34\""},
      {"is_1pp", "false"},
      {"day_factor", "4"},
      {"day_length", "6.5"},
      {"night_factor", "0.1"},
      {"night_length", "null"},
      {"modded", "true"},
      {"is_modded", "true"},
      {"is_passworded", "false"},
      {"mods", "[1559212036,1564026768]"},
      {"ping", "42"},
      {"offline", "false"},
  };
}

// A matching key keeps its position and only its value changes. An unknown key is appended, so it
// shows last in both object() and array().
RecordText& RecordText::set(const std::string& key, std::string value_text) {
  for (auto& [k, v] : fields_) {
    if (k == key) {
      v = std::move(value_text);
      return *this;
    }
  }
  fields_.emplace_back(key, std::move(value_text));
  return *this;
}

RecordText& RecordText::drop(const std::string& key) {
  // Removes every field with this key. A key that names no field leaves the list as it was.
  std::erase_if(fields_, [&](const auto& f) { return f.first == key; });
  return *this;
}

std::string RecordText::object() const {
  std::string out = "{";
  for (const auto& [k, v] : fields_) {
    // The comma goes before every member but the first, because out holds only "{" until one is
    // written. For example, fields a=1 and b=2 give {"a":1,"b":2}.
    if (out.size() > 1) out += ',';
    out += "\"" + k + "\":" + v;
  }
  return out + "}";
}

std::string RecordText::array() const {
  std::string out = "[";
  for (const auto& [k, v] : fields_) {
    if (out.size() > 1) out += ',';
    // Keys are left out. With no fields the result is "[]".
    out += v;
  }
  return out + "]";
}

// Values are joined as given, without quoting, so they can be objects or arrays rendered by
// RecordText.
std::string directory_of(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "{";
  for (const auto& [name, value] : members) {
    if (out.size() > 1) out += ',';
    out += "\"" + name + "\":" + value;
  }
  return out + "}";
}

LogCapture& LogCapture::instance() {
  // Because the object is never deleted, out_ is never closed while the installed logger may still
  // write to it.
  static LogCapture* capture = new LogCapture();  // lives as long as the logger
  return *capture;
}

LogCapture::LogCapture() : out_(std::tmpfile()) {
  log::LoggerOptions options;
  // A random suffix gives each run of the test program its own log folder under the system temp
  // directory.
  options.folder = std::filesystem::temp_directory_path() /
                   ("morvane-directory-tests-" + std::to_string(std::random_device{}()));
  options.out = out_;
  std::filesystem::create_directories(options.folder);
  // The Trace level lets every message through to out_, so tests can look for a line at any level.
  log::install(std::make_unique<log::Logger>(log::TargetFilter(log::Level::Trace), options));
}

// The mark is a byte offset, the current length of everything logged.
std::size_t LogCapture::mark() const { return all().size(); }

std::string LogCapture::since(std::size_t mark) const {
  const std::string text = all();
  // A mark at or past the end, for example when nothing new was logged, yields an empty string.
  return mark < text.size() ? text.substr(mark) : std::string();
}

std::string LogCapture::all() const {
  // The flush puts pending logger writes in the file before it is read from the start. The final
  // seek to the end lets later writes append after the existing text, since the stream was last
  // used for reading.
  std::fflush(out_);
  std::string text;
  std::rewind(out_);
  char buf[4096];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, out_)) text.append(buf, n);
  std::fseek(out_, 0, SEEK_END);
  return text;
}

}  // namespace morvane::test
