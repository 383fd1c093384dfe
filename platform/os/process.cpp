#include "platform/os/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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

// The child's descriptor actions. `seal` closes every descriptor above
// standard error in the child, so it holds nothing of this process but its
// standard handles: not the log file, not a library's descriptor that was
// opened without close-on-exec.
class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

  // The last action: the redirections added before it still read the
  // descriptors it closes.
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

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Waits for `pid`, retrying on interruption.
std::expected<int, OsError> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(OsError{errno});
  }
  return status;
}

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

// Reads both pipes to their end without letting either one fill up.
std::expected<void, OsError> drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  int open_count = 2;
  std::array<char, 65536> buffer;
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(OsError{errno});
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // end of stream (or an unreadable pipe)
        --open_count;
      }
    }
  }
  return {};
}

}  // namespace

std::expected<CapturedRun, OsError> run_capture(const std::filesystem::path& program,
                                                const std::vector<std::string>& args) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(OsError{errno});
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(OsError{errno});
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

  FileActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), 1);
  ::posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), 2);

  auto sealed = actions.seal();
  if (!sealed) return std::unexpected(sealed.error());

  auto argv = make_argv(program, args);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), *sealed, nullptr, argv.data(), environ);
  if (rc != 0) return std::unexpected(OsError{rc});
  out_write.reset();
  err_write.reset();

  CapturedRun run;
  auto drained = drain(out_read.get(), err_read.get(), run.out, run.err);
  // Closed before the wait, so a child still writing gets EPIPE instead of
  // blocking on a full pipe.
  out_read.reset();
  err_read.reset();
  auto status = wait_for(pid);
  if (!status) return std::unexpected(status.error());
  if (!drained) return std::unexpected(drained.error());
  if (WIFEXITED(*status)) run.exit_code = WEXITSTATUS(*status);
  return run;
}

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
