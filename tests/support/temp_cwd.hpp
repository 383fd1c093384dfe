/*
 * TempCwd moves the process working directory into a new mkdtemp folder and, on destruction, moves
 * back and deletes that folder with its contents. read_file returns a file's bytes unchanged.
 */
#pragma once
// Runs a test inside a fresh temporary working folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempCwd {
 public:
  TempCwd() {
    old_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/morvane-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::current_path(dir_);
  }
  ~TempCwd() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    // Removal errors are swallowed so that the destructor never throws.
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path old_, dir_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
