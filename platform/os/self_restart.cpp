#include "platform/os/self_restart.hpp"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace morvane::os {
namespace {

constexpr const char* kSelf = "/proc/self/exe";

// What the kernel names a start by a folder's descriptor and a name in it
// ("/dev/fd/3/morvane"), the way restart_self starts the program, begins so.
constexpr std::string_view kByFolder = "/dev/fd/";

// The arguments this process was started with, argv[0] included.
std::vector<std::string> start_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> args;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    args.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return args;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  list.reserve(texts.size() + 1);
  for (auto& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// The path this program was started under, as the kernel passed it on.
const char* start_path() { return reinterpret_cast<const char*>(::getauxval(AT_EXECFN)); }

// Starts this executable again under the last part of the path it was first
// started under: the kernel names a process (its `comm`, as ps and pgrep
// show it) after that part, and a start of /proc/self/exe would be named
// "exe". The folder is opened and the file in it checked to be this very
// executable, so that a file put there since is not started. Returns only
// when that start was not made or failed.
void start_again_by_name(char* const* argv, char* const* envp) {
  const char* start = start_path();
  if (start == nullptr || *start == '\0') return;
  const std::string_view path(start);
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string_view::npos ? "." : std::string(path.substr(0, slash == 0 ? 1 : slash));
  const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (name.empty()) return;

  const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return;
  struct stat named{};
  struct stat self{};
  if (::fstatat(folder_fd, name.c_str(), &named, 0) == 0 && ::stat(kSelf, &self) == 0 &&
      named.st_dev == self.st_dev && named.st_ino == self.st_ino) {
    ::execveat(folder_fd, name.c_str(), argv, envp, 0);
  }
  ::close(folder_fd);
}

}  // namespace

OsError restart_self(const std::vector<std::string>& environment) {
  auto args = start_arguments();
  if (args.empty()) args.emplace_back(kSelf);
  auto envp_texts = environment;
  auto argv = pointers(args);
  auto envp = pointers(envp_texts);
  start_again_by_name(argv.data(), envp.data());
  // The file under that name is another one now, or cannot be reached: the
  // running executable itself, at the price of the name "exe".
  ::execve(kSelf, argv.data(), envp.data());
  return OsError{errno};
}

bool restarted_self() {
  const char* start = start_path();
  if (start == nullptr) return false;
  std::string_view path(start);
  if (path == kSelf) return true;
  // "/dev/fd/N/NAME": a start by a descriptor alone ("/dev/fd/N", as
  // fexecve makes) is another program's way of starting this one.
  if (!path.starts_with(kByFolder)) return false;
  path.remove_prefix(kByFolder.size());
  const std::size_t digits = path.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string_view::npos && path[digits] == '/';
}

}  // namespace morvane::os
