/*
 * Spawns a program with an explicit argv and environment and collects all it writes to standard
 * output through a pipe. It then reaps the process and returns its wait status together with that
 * text.
 */
#include "tests/support/program_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace morvane::fixtures {

std::optional<ProgramRun> run_capture(const std::filesystem::path& program,
                                      const std::vector<std::string>& args,
                                      std::vector<std::string> env) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  // argv and envp point into words and env, which must stay alive and unchanged until posix_spawn
  // returns.
  for (auto& w : words) argv.push_back(w.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The dup2 file action below puts the write end
  // on descriptor 1 without that flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ProgramRun run;
  char buffer[4096];
  // Reads until end of file, retrying on EINTR and stopping on any other error. When the spawn
  // failed, the loop does not run at all.
  for (ssize_t n; rc == 0 && ((n = ::read(out[0], buffer, sizeof buffer)) != 0);) {
    if (n > 0) run.out.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(out[0]);
  if (rc != 0) return std::nullopt;
  // Retries waitpid for as long as a signal interrupts it.
  while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

}  // namespace morvane::fixtures
