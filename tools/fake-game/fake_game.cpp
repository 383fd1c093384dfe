// Installed as DayZ_BE.exe in a fake DayZ folder, this program records how
// it was started, in files beside it named after the path it was started
// under with the extension replaced:
//   .fds   the descriptors it holds open at its start, one number a line;
//   .env   SteamAppId and SteamGameId, as NAME=VALUE lines, when set;
//   .args  each argument after the program path followed by a zero byte,
//          so any argument, an empty one or one holding a line feed
//          included, reads back as it was given.
// Each file is written whole under a temporary name and then renamed, the
// arguments last, so a reader never sees a partial file. It then exits.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// The open descriptors, read before this program opens anything itself;
// the listing's own descriptor is left out.
std::string open_descriptors() {
  std::set<int> fds;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != own) fds.insert(fd);
    }
    ::closedir(dir);
  }
  std::string text;
  for (int fd : fds) text += std::to_string(fd) + "\n";
  return text;
}

bool write_whole(const std::filesystem::path& path, const std::string& text) {
  auto temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string fds = open_descriptors();
  if (argc < 1 || argv[0] == nullptr) return 2;
  const std::filesystem::path self(argv[0]);

  std::string env;
  for (const char* name : {"SteamAppId", "SteamGameId"}) {
    if (const char* value = std::getenv(name)) env += std::string(name) + "=" + value + "\n";
  }
  std::string args;
  for (int i = 1; i < argc; ++i) args.append(argv[i], std::strlen(argv[i]) + 1);

  auto beside = [&](const char* extension) {
    return std::filesystem::path(self).replace_extension(extension);
  };
  // The arguments last: their file's appearance tells a waiting test that
  // all three are complete.
  if (!write_whole(beside(".fds"), fds) || !write_whole(beside(".env"), env) ||
      !write_whole(beside(".args"), args)) {
    std::fprintf(stderr, "fake-game: cannot record the command line beside %s\n", argv[0]);
    return 1;
  }
  return 0;
}
