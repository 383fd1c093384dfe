// Installed as DayZ_BE.exe in a fake DayZ folder, this program records the
// arguments it was started with, one per line, in DayZ_BE.args beside it
// (the path it was started under with its extension replaced by ".args"),
// and the environment variables SteamAppId and SteamGameId as NAME=VALUE
// lines in DayZ_BE.env. Each file is written whole under a temporary name
// and then renamed, so a reader never sees a partial file. It then exits.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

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
  if (argc < 1 || argv[0] == nullptr) return 2;
  std::filesystem::path self(argv[0]);

  std::string env;
  for (const char* name : {"SteamAppId", "SteamGameId"}) {
    if (const char* value = std::getenv(name)) env += std::string(name) + "=" + value + "\n";
  }
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + "\n";

  // The arguments last: their file's appearance tells a waiting test that
  // both are complete.
  if (!write_whole(std::filesystem::path(self).replace_extension(".env"), env) ||
      !write_whole(std::filesystem::path(self).replace_extension(".args"), args)) {
    std::fprintf(stderr, "fake-game: cannot record the command line beside %s\n", argv[0]);
    return 1;
  }
  return 0;
}
