#include "service/game/install_paths.hpp"

#include <string>
#include <vector>

namespace morvane::service {
namespace {

struct SplitPath {
  bool absolute = false;
  std::vector<std::string_view> names;
};

// The names of a path after its root, as path components: empty names
// (repeated or trailing slashes) dropped, and "." dropped except as the
// first name of a relative path.
SplitPath split(std::string_view path) {
  SplitPath out;
  out.absolute = !path.empty() && path.front() == '/';
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(pos, end - pos);
    bool leading_dot = name == "." && !out.absolute && out.names.empty() && pos == 0;
    if (!name.empty() && (name != "." || leading_dot)) out.names.push_back(name);
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::size_t ancestor_count(std::string_view folder) { return split(folder).names.size() + 1; }

std::filesystem::path workshop_content_folder(std::string_view install_folder) {
  SplitPath parts = split(install_folder);
  std::size_t keep = parts.names.size() >= 2 ? parts.names.size() - 2 : 0;
  std::filesystem::path grandparent = parts.absolute ? "/" : "";
  for (std::size_t i = 0; i < keep; ++i) grandparent /= std::string(parts.names[i]);
  return grandparent / "workshop" / "content" / std::to_string(DAYZ_APP_ID);
}

}  // namespace morvane::service
