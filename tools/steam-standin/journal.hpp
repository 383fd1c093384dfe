#pragma once
// The journal: one line per call the stand-in receives.
#include <string>

namespace standin {

// Appends `line` and a line feed to the file at `path` (nothing when the
// path is empty). Each line is one write on a file opened for appending.
void append_journal(const std::string& path, const std::string& line);

}  // namespace standin
