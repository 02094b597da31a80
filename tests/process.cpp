// SPDX-License-Identifier: MIT
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace navu::testing {
namespace {

// The pointers lead into the strings of `texts`, which must outlive the result and stay unchanged.
// The closing null is the end mark execve needs. run_command builds both vectors before the fork,
// as allocating in the child would not be async-signal-safe.
std::vector<char*> as_vector(const std::vector<std::string>& texts) {
  std::vector<char*> v;
  for (const std::string& t : texts) v.push_back(const_cast<char*>(t.c_str()));
  v.push_back(nullptr);
  return v;
}

// Takes -1 as "not open" and leaves -1 behind, so a second call on the same descriptor does
// nothing.
void close_if_open(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// In the child: sends errno back to the parent and ends.
[[noreturn]] void fail_in_child(int report) {
  // Saved first, since the write may change errno.
  int error = errno;
  ssize_t ignored = ::write(report, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// In the child: sets up the descriptors, the signal state and the working
// directory, then replaces itself with the program. Only async-signal-safe
// calls from here on. On failure the errno goes back through `report`.
[[noreturn]] void become_child(const Command& command, char* const* argv, char* const* envp,
                               int in_read, int out_write, int err_write, int report) {
  auto fail = [report]() { fail_in_child(report); };
  int in = in_read >= 0 ? in_read : ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) fail();
  switch (command.stdout_target) {
    case StdoutTarget::kCapture:
    case StdoutTarget::kClosedPipe:
    case StdoutTarget::kFile:
    case StdoutTarget::kTerminal:
      if (::dup2(out_write, STDOUT_FILENO) < 0) fail();
      break;
    case StdoutTarget::kDevFull: {
      int full = ::open("/dev/full", O_WRONLY);
      if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) fail();
      break;
    }
    case StdoutTarget::kNotOpen:
      ::close(STDOUT_FILENO);
      break;
  }
  if (::dup2(err_write, STDERR_FILENO) < 0) fail();
  // The child starts with default signal handling, whatever the test
  // process does, so that a write to a closed pipe would really kill it.
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &default_action, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::chdir(command.directory.c_str()) != 0) fail();
  ::execve(command.program.c_str(), argv, envp);
  fail_in_child(report);
}

// Reads everything that arrives on the two descriptors until both are at
// their end. Kills the child once the hang limit has passed; returns true
// then.
// Writes `input` to in_write meanwhile, and closes it behind the last byte
// (or when the child stops reading).
bool drain(pid_t pid, int hang_limit_seconds, int in_write, std::string_view input, int out_read,
           int err_read, std::string* out, std::string* err) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(hang_limit_seconds);
  bool killed = false;
  char chunk[65536];
  if (in_write >= 0 && input.empty()) close_if_open(&in_write);
  for (;;) {
    struct pollfd fds[3];
    std::string* sinks[3];
    nfds_t n = 0;
    if (in_write >= 0) {
      fds[n] = {in_write, POLLOUT, 0};
      sinks[n++] = nullptr;
    }
    if (out_read >= 0) {
      fds[n] = {out_read, POLLIN, 0};
      sinks[n++] = out;
    }
    if (err_read >= 0) {
      fds[n] = {err_read, POLLIN, 0};
      sinks[n++] = err;
    }
    if (n == 0 || (n == 1 && in_write >= 0)) {
      close_if_open(&in_write);
      return killed;
    }
    int wait_ms = -1;
    if (!killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        ::kill(pid, SIGKILL);
        killed = true;
        continue;
      }
      wait_ms = static_cast<int>(std::min<long long>(left.count(), 60000));
    }
    int ready = ::poll(fds, n, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return killed;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_write) {
        const ssize_t put = ::write(in_write, input.data(), input.size());
        if (put > 0) input.remove_prefix(static_cast<std::size_t>(put));
        if ((put < 0 && errno != EINTR && errno != EAGAIN) || input.empty()) {
          close_if_open(&in_write);
        }
        continue;
      }
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(got));
        continue;
      }
      int fd = fds[i].fd;
      ::close(fd);
      if (fd == out_read) out_read = -1;
      if (fd == err_read) err_read = -1;
    }
  }
}

// Opens a pseudo-terminal: *master is read by the parent, *slave becomes
// the child's standard output. Returns false when the system has none.
bool open_terminal(int* master, int* slave) {
  *master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (*master < 0) return false;
  ::fcntl(*master, F_SETFD, FD_CLOEXEC);
  if (::grantpt(*master) != 0 || ::unlockpt(*master) != 0) {
    close_if_open(master);
    return false;
  }
  *slave = ::open(::ptsname(*master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (*slave < 0) {
    close_if_open(master);
    return false;
  }
  // With output processing off, the test sees the very bytes the child wrote.
  struct termios mode;
  if (::tcgetattr(*slave, &mode) == 0) {
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // no LF to CR LF
    ::tcsetattr(*slave, TCSANOW, &mode);
  }
  return true;
}

// A fresh file for the child's standard output; *path gets its name.
bool open_output_file(int* fd, std::string* path) {
  // An empty TMPDIR counts as unset.
  const char* base = std::getenv("TMPDIR");
  *path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/navu-out-XXXXXX";
  *fd = ::mkostemp(path->data(), O_CLOEXEC);
  return *fd >= 0;
}

}  // namespace

Outcome run_command(const Command& command) {
  Outcome outcome;
  std::vector<char*> argv = as_vector(command.argv);
  std::vector<char*> envp = as_vector(command.environment);

  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int report_pipe[2] = {-1, -1};
  // A child that leaves before reading all its input must not end the
  // test with SIGPIPE: the write fails instead.
  if (command.input.has_value()) ::signal(SIGPIPE, SIG_IGN);
  if (command.input.has_value() && ::pipe2(in_pipe, O_CLOEXEC) != 0) {
    outcome.failure = std::string("pipe: ") + std::strerror(errno);
    return outcome;
  }
  // A child that stops reading must not block the writes.
  if (in_pipe[1] >= 0) ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  bool wants_out_pipe = command.stdout_target == StdoutTarget::kCapture ||
                        command.stdout_target == StdoutTarget::kClosedPipe;
  if ((wants_out_pipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(report_pipe, O_CLOEXEC) != 0) {
    outcome.failure = std::string("pipe: ") + std::strerror(errno);
    for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1], &err_pipe[0],
                    &err_pipe[1], &report_pipe[0], &report_pipe[1]}) {
      close_if_open(fd);
    }
    return outcome;
  }
  // Nobody will ever read this pipe: writes to it fail with EPIPE.
  if (command.stdout_target == StdoutTarget::kClosedPipe) close_if_open(&out_pipe[0]);
  std::string out_file;
  if ((command.stdout_target == StdoutTarget::kTerminal &&
       !open_terminal(&out_pipe[0], &out_pipe[1])) ||
      (command.stdout_target == StdoutTarget::kFile && !open_output_file(&out_pipe[1], &out_file))) {
    outcome.failure = std::string("standard output: ") + std::strerror(errno);
    for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1], &err_pipe[0],
                    &err_pipe[1], &report_pipe[0], &report_pipe[1]}) {
      close_if_open(fd);
    }
    return outcome;
  }

  pid_t pid = ::fork();
  if (pid == 0) {
    become_child(command, argv.data(), envp.data(), in_pipe[0], out_pipe[1], err_pipe[1],
                 report_pipe[1]);
  }
  close_if_open(&in_pipe[0]);
  close_if_open(&out_pipe[1]);
  close_if_open(&err_pipe[1]);
  close_if_open(&report_pipe[1]);
  if (pid < 0) {
    outcome.failure = std::string("fork: ") + std::strerror(errno);
    close_if_open(&in_pipe[1]);
    close_if_open(&out_pipe[0]);
    close_if_open(&err_pipe[0]);
    close_if_open(&report_pipe[0]);
    return outcome;
  }

  outcome.hung = drain(pid, command.hang_limit_seconds, in_pipe[1],
                       command.input.has_value() ? std::string_view(*command.input) : "",
                       out_pipe[0], err_pipe[0], &outcome.out, &outcome.err);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.failure = std::string("waitpid: ") + std::strerror(errno);
      close_if_open(&report_pipe[0]);
      if (!out_file.empty()) ::unlink(out_file.c_str());
      return outcome;
    }
  }
  int child_errno = 0;
  if (::read(report_pipe[0], &child_errno, sizeof child_errno) ==
      static_cast<ssize_t>(sizeof child_errno)) {
    outcome.failure = "cannot start " + command.program + ": " + std::strerror(child_errno);
  }
  close_if_open(&report_pipe[0]);
  if (!out_file.empty()) {
    outcome.out = read_file(out_file);
    ::unlink(out_file.c_str());
  }

  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/navu-e2e-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // Takes up file system errors that would otherwise be thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, because buffered bytes may only fail to be written at this point.
  f.close();
  if (!f) {
    std::fprintf(stderr, "write_file: cannot write %s\n", path.c_str());
    std::abort();
  }
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace navu::testing
