#pragma once
// The names of the running processes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::os {

// What the process list reads of one /proc/<pid>/stat line.
struct ProcessStat {
  std::string name;  // the command name, which the kernel cuts to 15 bytes
  char state = '?';  // R, S, D, Z (exited, not yet reaped), X (dead), ...
};

// Splits "pid (name) state ...". The name may hold blanks and parentheses,
// so it ends at the line's last ')'. Nothing for a line of another shape.
std::optional<ProcessStat> parse_proc_stat(std::string_view line);

// True for a thread that has ended, whether or not its process has been
// reaped yet: states Z and X. The stat of a process is that of its first
// thread.
bool has_exited(const ProcessStat& stat);

// A fresh snapshot of the names of every process that has not exited: one
// of whose threads still runs. A process whose first thread has ended while
// others run is listed under the name its first thread had.
// Processes that end while the list is read, or whose entry cannot be read,
// are left out; an unreadable /proc gives an empty list.
std::vector<std::string> process_names();

}  // namespace morvane::os
