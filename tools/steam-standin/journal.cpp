#include "journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace standin {

void append_journal(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror("steam-standin: journal");
    return;
  }
  std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::perror("steam-standin: journal write");
  }
  ::close(fd);
}

}  // namespace standin
