#include "platform/os/process_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <memory>

namespace morvane::os {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A /proc file's whole text; nothing when it cannot be opened or read (the
// process may have ended meanwhile). Opened close-on-exec like every file of
// this program.
std::optional<std::string> read_proc_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  std::array<char, 1024> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ::close(fd);
      if (n < 0) return std::nullopt;
      return text;
    }
  }
}

// The state letter of a /proc stat file; nothing when it cannot be read.
std::optional<char> read_state(const std::string& stat_path) {
  const auto text = read_proc_file(stat_path);
  if (!text) return std::nullopt;
  const auto stat = parse_proc_stat(*text);
  if (!stat) return std::nullopt;
  return stat->state;
}

// True when some thread of process `pid` has not ended. The first thread's
// own stat says Z once that thread has ended (its main called pthread_exit),
// while the others may still run.
bool any_thread_alive(std::string_view pid) {
  const std::string tasks = std::string("/proc/").append(pid).append("/task/");
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(tasks.c_str()), &::closedir);
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view tid = entry->d_name;
    if (!all_digits(tid)) continue;
    const auto state = read_state(std::string(tasks).append(tid).append("/stat"));
    if (state && !has_exited(ProcessStat{{}, *state})) return true;
  }
  return false;
}

}  // namespace

std::optional<ProcessStat> parse_proc_stat(std::string_view line) {
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  // ") S": the state is the field right after the name.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
      close + 2 >= line.size() || line[close + 1] != ' ') {
    return std::nullopt;
  }
  return ProcessStat{std::string(line.substr(open + 1, close - open - 1)), line[close + 2]};
}

bool has_exited(const ProcessStat& stat) { return stat.state == 'Z' || stat.state == 'X'; }

std::vector<std::string> process_names() {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return names;
  while (const dirent* entry = ::readdir(proc.get())) {
    std::string_view pid = entry->d_name;
    if (!all_digits(pid)) continue;
    const auto text = read_proc_file(std::string("/proc/").append(pid).append("/stat"));
    if (!text) continue;
    auto stat = parse_proc_stat(*text);
    if (!stat) continue;
    if (has_exited(*stat) && !any_thread_alive(pid)) continue;
    names.push_back(std::move(stat->name));
  }
  return names;
}

}  // namespace morvane::os
