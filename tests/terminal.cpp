// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace navu::testing {
namespace {

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until execve.
// The null at the end is the terminator execve looks for.
std::vector<char*> as_vector(const std::vector<std::string>& texts) {
  std::vector<char*> v;
  for (const std::string& t : texts) v.push_back(const_cast<char*>(t.c_str()));
  v.push_back(nullptr);
  return v;
}

}  // namespace

// Everything that allocates is done before the fork, so the child makes only system calls on data
// already prepared. A failure up to the fork sets failure_; a later one in the child shows only as
// exit status 126 (terminal or directory) or 127 (execve).
TerminalSession::TerminalSession(const Command& command, int rows, int columns) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    failure_ = std::string("no pseudo-terminal: ") + std::strerror(errno);
    return;
  }
  const std::string slave_name = ::ptsname(master_);
  // Set before the fork, so the program finds the right size from its first query.
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
  std::vector<char*> argv = as_vector(command.argv);
  std::vector<char*> envp = as_vector(command.environment);
  child_ = ::fork();
  if (child_ == 0) {
    // A session of its own, whose controlling terminal the slave becomes.
    ::setsid();
    const int slave = ::open(slave_name.c_str(), O_RDWR);
    if (slave < 0) ::_exit(126);
    ::ioctl(slave, TIOCSCTTY, 0);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(slave, fd);
    // A slave that already is descriptor 0, 1 or 2 must stay open, as it is one of the standard
    // streams itself.
    if (slave > STDERR_FILENO) ::close(slave);
    struct sigaction default_action;
    std::memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    // Ignored signals stay ignored across execve, and run_command may have set SIGPIPE so in this
    // process.
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP}) ::sigaction(signal, &default_action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(command.directory.c_str()) != 0) ::_exit(126);
    ::execve(command.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (child_ < 0) failure_ = std::string("fork: ") + std::strerror(errno);
}

// wait_for_exit sets child_ to -1 once it has reaped the child, so a process id that may have been
// reused is not killed here.
TerminalSession::~TerminalSession() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
}

void TerminalSession::type(std::string_view keys) {
  while (!keys.empty() && master_ >= 0) {
    const ssize_t done = ::write(master_, keys.data(), keys.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(done));
  }
}

// True means only that the terminal is still usable: a timeout returns true as well, with nothing
// added to seen_.
bool TerminalSession::read_some(int milliseconds) {
  if (master_ < 0) return false;
  struct pollfd ready = {master_, POLLIN, 0};
  const int got = ::poll(&ready, 1, milliseconds);
  if (got <= 0) return true;
  char chunk[65536];
  const ssize_t n = ::read(master_, chunk, sizeof chunk);
  if (n > 0) {
    seen_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  return false;  // EIO: the child closed its side
}

bool TerminalSession::wait_for(std::string_view text, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // Searches again from mark_ rather than from the newest chunk, so text split over two reads is
    // found. With "> ab> " seen, waiting for "> " twice moves mark_ to 2, then to 6.
    const std::size_t at = seen_.find(text, mark_);
    if (at != std::string::npos) {
      mark_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    if (!read_some(50)) {
      // Nothing more can come; a last look at what did.
      const std::size_t late = seen_.find(text, mark_);
      if (late == std::string::npos) return false;
      mark_ = late + text.size();
      return true;
    }
  }
}

// Output read while waiting goes to seen_ without moving mark_, so a later wait_for can still
// match it.
bool TerminalSession::wait_for_line_editing(int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // The master side tells the terminal's modes.
    struct termios mode;
    if (master_ >= 0 && ::tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ICANON) == 0) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= until || !read_some(5)) return false;
  }
}

Outcome TerminalSession::wait_for_exit(int seconds) {
  Outcome outcome;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (child_ > 0) {
    // Reading goes on while the child runs, since a full terminal buffer would block its writes
    // and keep it from ending.
    read_some(50);
    const pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      child_ = -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, &status, 0);
      child_ = -1;
      outcome.hung = true;
    }
  }
  // Collects what the child left in the terminal. read_some also returns true on a timeout, so the
  // poll is what ends the loop when another process still holds the slave open.
  while (read_some(10)) {
    if (master_ < 0) break;
    struct pollfd ready = {master_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) break;
  }
  outcome.out = seen_;
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

}  // namespace navu::testing
