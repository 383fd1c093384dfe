#pragma once
// Runs a program to its end and captures what it writes to standard output.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvane::fixtures {

struct ProgramRun {
  int status = 0;   // as waitpid reports it
  std::string out;  // standard output, of the program and of what it started
};

// Runs `program` with `args` (after the program path) and the environment
// `env` ("NAME=value" texts); standard input is /dev/null, standard error is
// this process's. Returns once the program has ended and every process that
// holds its standard output has closed it; nothing when it cannot be started.
std::optional<ProgramRun> run_capture(const std::filesystem::path& program,
                                      const std::vector<std::string>& args,
                                      std::vector<std::string> env);

}  // namespace morvane::fixtures
