#pragma once
// The error value of a failed system call: the errno code and its message.
#include <string>

namespace morvane::os {

struct OsError {
  int code = 0;
  // The system's message for the code, then " (os error N)", e.g.
  // "No such file or directory (os error 2)".
  std::string message() const;
  bool operator==(const OsError&) const = default;
};

}  // namespace morvane::os
