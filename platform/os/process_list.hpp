#pragma once
// The names of the running processes.
#include <string>
#include <vector>

namespace morvane::os {

// A fresh snapshot of every process's name (/proc/<pid>/comm, which the
// kernel truncates to 15 bytes). Processes that end while the list is read,
// or whose entry cannot be read, are left out; an unreadable /proc gives an
// empty list.
std::vector<std::string> process_names();

}  // namespace morvane::os
