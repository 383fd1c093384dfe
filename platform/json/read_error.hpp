#pragma once
// The strict reader's failure.
#include <cstddef>
#include <string>

namespace morvane::json {

// A decoding failure: what went wrong and where ("... at line L column C").
struct ReadError {
  std::string message;
  std::size_t at = 0;  // the place as a byte offset into the text
};

}  // namespace morvane::json
