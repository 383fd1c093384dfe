#include "platform/os/process.hpp"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <cerrno>
#include <memory>

#include "platform/runtime/runtime.hpp"

extern char** environ;

namespace morvane::os {
namespace {

// argv for posix_spawn: the program path, the arguments, a null pointer.
// The pointers refer into `program` and `args`, which outlive the call.
std::vector<char*> make_argv(const std::filesystem::path& program,
                             const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The child's descriptor actions: every descriptor above standard error is
// closed in the child, so it holds nothing of this process but its standard
// handles: not the log file, not a library's descriptor that was opened
// without close-on-exec.
class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  std::expected<posix_spawn_file_actions_t*, OsError> seal() {
    constexpr int kFirstNonStandard = 3;
    if (int rc = ::posix_spawn_file_actions_addclosefrom_np(&actions_, kFirstNonStandard);
        rc != 0) {
      return std::unexpected(OsError{rc});
    }
    return &actions_;
  }

 private:
  posix_spawn_file_actions_t actions_;
};

// Waits on `child`'s process descriptor, which becomes readable when the
// process ends, and then reaps it; the wait is one more descriptor in the
// worker pool's event loop and holds no thread while the child runs.
void await_end(std::shared_ptr<boost::asio::posix::stream_descriptor> child, pid_t pid) {
  child->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                    [child, pid](const boost::system::error_code& error) mutable {
                      int status = 0;
                      pid_t reaped;
                      while ((reaped = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
                      }
                      // Still running after a wake-up without an end: wait
                      // on, unless the wait itself failed.
                      if (reaped == 0 && !error) await_end(std::move(child), pid);
                    });
}

// Reaps `pid` once it has ended, so that no zombie is left behind. Without
// a process descriptor (none left to this process, or a kernel before 5.3)
// the child stays unreaped until this process ends.
void reap_when_ended(pid_t pid) {
  // By its system call: the C library's header declares pidfd_open without
  // C linkage for C++.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return;
  await_end(std::make_shared<boost::asio::posix::stream_descriptor>(rt::workers(), fd), pid);
}

}  // namespace

std::expected<pid_t, OsError> spawn_detached(const std::filesystem::path& program,
                                             const std::vector<std::string>& args) {
  FileActions actions;
  auto sealed = actions.seal();
  if (!sealed) return std::unexpected(sealed.error());

  auto argv = make_argv(program, args);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), *sealed, nullptr, argv.data(), environ);
  if (rc != 0) return std::unexpected(OsError{rc});
  reap_when_ended(pid);
  return pid;
}

}  // namespace morvane::os
