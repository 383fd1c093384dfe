#include "platform/os/process_list.hpp"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

namespace morvane::os {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::vector<std::string> process_names() {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return names;
  while (const dirent* entry = ::readdir(proc.get())) {
    std::string_view pid = entry->d_name;
    if (!all_digits(pid)) continue;
    std::ifstream comm(std::string("/proc/").append(pid).append("/comm"), std::ios::binary);
    if (!comm) continue;
    std::string name((std::istreambuf_iterator<char>(comm)), std::istreambuf_iterator<char>());
    if (!comm.eof() && comm.fail()) continue;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace morvane::os
