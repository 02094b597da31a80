// SPDX-License-Identifier: MIT
#include "dictd/dictd_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Runs a server as a child process and talks to it over loopback TCP. The child's standard error
// comes back through a pipe, which is read only while a ServerProcess method is waiting or err()
// is called, and collects in one string that the waits search. Client likewise gathers what it
// receives in one growing string. Both use -1 for a descriptor they do not have, and the timed
// loops pass what is left until a steady-clock deadline to poll().
extern char** environ;

namespace navu::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as waiting without end. Less than a
// whole millisecond counts as 0, so as expired.
int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The pointers borrow from `texts`, which must outlive the result and stay unchanged; the null at
// the end is what execve() needs to find the end of the list.
std::vector<char*> as_vector(const std::vector<std::string>& texts) {
  std::vector<char*> v;
  for (const std::string& t : texts) v.push_back(const_cast<char*>(t.c_str()));
  v.push_back(nullptr);
  return v;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory,
                             const std::vector<std::string>& environment, int stdio_fd,
                             int handed_fd) {
  int err_pipe[2];
  // Close-on-exec keeps the pipe's original descriptors out of the server; only the copy made on
  // its standard error stays open there. On failure pid_ and err_fd_ stay -1, so the destructor
  // has nothing to do.
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The server gets just this list, not the environment of the test run, apart from the sanitizer
  // settings copied below.
  std::vector<std::string> env = environment;
  env.push_back("PATH=/usr/bin:/bin:/usr/sbin:/sbin");
  // The sanitizers' settings reach the server too.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view e = *entry;
    if (e.starts_with("ASAN_OPTIONS=") || e.starts_with("UBSAN_OPTIONS=") ||
        e.starts_with("TSAN_OPTIONS=") || e.starts_with("LSAN_OPTIONS=")) {
      env.emplace_back(e);
    }
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    int null = ::open("/dev/null", O_RDWR);
    int io = stdio_fd >= 0 ? stdio_fd : null;
    ::dup2(io, STDIN_FILENO);
    ::dup2(io, STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    // This follows the standard streams because descriptor 3 may be the pipe or /dev/null opened
    // above; by now their copies are in place and 3 can be overwritten.
    if (handed_fd >= 0) {
      ::dup2(handed_fd, 3);  // dup2 clears close-on-exec
      env.push_back("LISTEN_FDS=1");
      // The pid has to be the child's own, known only after the fork; execve() keeps it.
      env.push_back("LISTEN_PID=" + std::to_string(::getpid()));
    }
    // A signal mask and ignored signals survive execve(), so both are put back, or a signal
    // blocked in the test run would stay blocked in the server.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // The exit status tells the failures apart: 126 for the directory, 127 for a program that
    // could not be run.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    // The pointer lists are built only now, since adding to env could move its strings.
    std::vector<char*> a = as_vector(argv);
    std::vector<char*> e = as_vector(env);
    ::execve(program.c_str(), a.data(), e.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  // The parent's copy of the write end is closed by now; while it was open, reading could never
  // come to the end of the pipe.
  err_fd_ = err_pipe[0];
}

// Once the child has been waited for, its pid may belong to another process, so reaped_ keeps the
// signal from being sent then.
ServerProcess::~ServerProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (err_fd_ >= 0) ::close(err_fd_);
}

// Waits once and reads at most one chunk. A timeout changes nothing; the end of the pipe or a read
// error closes it and sets err_fd_ to -1, which the waiting loops take as the sign that no more
// text will come.
void ServerProcess::read_err(int timeout_ms) {
  if (err_fd_ < 0) return;
  struct pollfd p = {err_fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char chunk[4096];
  ssize_t got = ::read(err_fd_, chunk, sizeof chunk);
  if (got > 0) {
    err_.append(chunk, static_cast<std::size_t>(got));
  } else {
    ::close(err_fd_);
    err_fd_ = -1;
  }
}

const std::string& ServerProcess::err() {
  read_err(0);
  return err_;
}

std::vector<int> ServerProcess::wait_for_listeners(std::size_t count) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  const std::string marker = "navu-dictd: listening on ";
  for (;;) {
    // The list is built anew from the whole text each round, so lines that came before this call
    // count too.
    std::vector<int> ports;
    for (std::size_t at = err_.find(marker); at != std::string::npos;
         at = err_.find(marker, at + 1)) {
      std::size_t end = err_.find('\n', at);
      // A line without its line feed may still lack digits of the port, so it waits for the next
      // round.
      if (end == std::string::npos) break;
      std::string line = err_.substr(at, end - at);
      ports.push_back(std::atoi(line.substr(line.rfind(':') + 1).c_str()));
    }
    // The list can be shorter than `count` when the pipe has ended or time is up; callers have to
    // check its size.
    if (ports.size() >= count || err_fd_ < 0 || ms_left(deadline) == 0) return ports;
    read_err(ms_left(deadline));
  }
}

bool ServerProcess::wait_for_text(const std::string& text) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (err_.find(text) == std::string::npos && err_fd_ >= 0 && ms_left(deadline) > 0) {
    read_err(ms_left(deadline));
  }
  // Searched once more, as the loop may have ended on the pipe's end or the deadline just after
  // the text came.
  return err_.find(text) != std::string::npos;
}

int ServerProcess::wait() {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  int status = 0;
  for (;;) {
    // WNOHANG lets the loop keep emptying the pipe; a child blocked on writing to a full pipe
    // would never exit.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (ms_left(deadline) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
      return -1;
    }
    // Waiting for text also paces the loop. With the pipe closed read_err() returns at once, and
    // the sleep below keeps the loop from spinning.
    read_err(20);
    if (err_fd_ < 0) ::usleep(10000);
  }
  // The pid is not to be signalled from here on. The loop below reads the pipe to its end, so that
  // err() also holds the last lines written before the exit.
  reaped_ = true;
  while (err_fd_ >= 0) read_err(1000);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// To be called only while the child has not been waited for, as wait() gives up the pid.
int ServerProcess::stop(int signal) {
  ::kill(pid_, signal);
  return wait();
}

Client::Client(int port, bool v6, bool small_buffers) {
  fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // Set before connect(), because the receive buffer's size has a part in the window settled when
  // a TCP connection opens.
  if (small_buffers) {
    int size = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  int rc;
  if (v6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<std::uint16_t>(port));
    a.sin6_addr = in6addr_loopback;
    rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // A failed connection leaves fd_ at -1, which connected() reports; the constructor itself raises
  // nothing.
  if (rc != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Client::Client(const std::string& source, int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // The port stays 0, so bind() fixes the source address and the system picks the port.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Client::~Client() {
  if (fd_ >= 0) ::close(fd_);
}

void Client::send(const std::string& bytes) {
  std::size_t at = 0;
  while (fd_ >= 0 && at < bytes.size()) {
    // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE that would end the test program.
    ssize_t sent = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return;
    at += static_cast<std::size_t>(sent);
  }
}

std::size_t Client::send_for(const std::string& bytes, int ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::size_t at = 0;
  while (fd_ >= 0 && at < bytes.size() && ms_left(deadline) > 0) {
    struct pollfd p = {fd_, POLLOUT, 0};
    if (::poll(&p, 1, ms_left(deadline)) <= 0) break;
    // poll() promises room for some bytes, not for all of them; without MSG_DONTWAIT a large send
    // would block past the deadline.
    ssize_t sent = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent <= 0) break;
    at += static_cast<std::size_t>(sent);
  }
  return at;
}

// False means that nothing was added, whether by timeout or by the end; eof_ tells which. A
// receive error counts as the end too.
bool Client::read_some(int timeout_ms) {
  if (fd_ < 0 || eof_) return false;
  struct pollfd p = {fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  char chunk[65536];
  ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
  if (got <= 0) {
    eof_ = true;
    return false;
  }
  in_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

std::string Client::read_until(const std::string& marker) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  // Received text is never removed, so a marker from an earlier reply ends the wait at once.
  while (in_.find(marker) == std::string::npos && !eof_ && ms_left(deadline) > 0) {
    read_some(ms_left(deadline));
  }
  return in_;
}

std::string Client::read_until_for(const std::string& marker, int ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  // The test comes last so that one read is made even when `ms` is 0: poll() then returns at once
  // and takes only what is waiting.
  do {
    if (in_.find(marker) != std::string::npos || eof_) break;
    if (!read_some(std::max(0, ms_left(deadline)))) break;
  } while (ms_left(deadline) > 0);
  return in_;
}

std::string Client::read_to_end(bool* closed) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!eof_ && fd_ >= 0 && ms_left(deadline) > 0) read_some(ms_left(deadline));
  if (closed != nullptr) *closed = eof_;
  return in_;
}

// The bytes should lead the server to close the connection, as QUIT does; otherwise this lasts the
// full kPatienceMs.
std::string exchange(int port, const std::string& bytes, bool v6) {
  Client client(port, v6);
  client.send(bytes);
  return client.read_to_end();
}

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = -1;
  // Binding to port 0 makes the system choose, and getsockname() tells which port it chose; if
  // either fails the result is -1.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = std::string(path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // An empty entry is skipped, as it would turn into a path in the root directory: with PATH
    // empty, the list begins with a colon and its first entry has no length.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace navu::testing
