#include "platform/os/self_restart.hpp"

#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace morvane::os {
namespace {

constexpr const char* kSelf = "/proc/self/exe";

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

}  // namespace

OsError restart_self(const std::vector<std::string>& environment) {
  auto args = start_arguments();
  if (args.empty()) args.emplace_back(kSelf);
  auto envp_texts = environment;
  auto argv = pointers(args);
  auto envp = pointers(envp_texts);
  ::execve(kSelf, argv.data(), envp.data());
  return OsError{errno};
}

bool restarted_self() {
  // The path the program was started under, as the kernel passed it on.
  const auto* start = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  return start != nullptr && std::strcmp(start, kSelf) == 0;
}

}  // namespace morvane::os
