// SPDX-License-Identifier: MIT
// Running navu-dictd and its peers in the end-to-end tests: the server as a
// child process on loopback sockets of its own (port 0), clients that talk
// to it with a bound on time, and the cleanup that stops every process a
// test started, also when the test fails.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace navu::testing {

// The longest any single wait in these tests may take; far beyond what a
// run needs, it only keeps a broken server from hanging the suite.
constexpr int kPatienceMs = 15000;

// A child process with its standard error collected.
class ServerProcess {
 public:
  // Starts `program` with `args` in `directory`, its standard input and
  // output on /dev/null, or on `stdio_fd` when it is not -1. `handed_fd`,
  // when not -1, becomes descriptor 3 with LISTEN_FDS=1 and LISTEN_PID set.
  ServerProcess(const std::string& program, const std::vector<std::string>& args,
                const std::string& directory, const std::vector<std::string>& environment = {},
                int stdio_fd = -1, int handed_fd = -1);
  ~ServerProcess();  // SIGKILL if still running
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Reads standard error until `count` "listening on" lines have come (or
  // the process ends); returns the ports they name, in order.
  std::vector<int> wait_for_listeners(std::size_t count);

  // Reads standard error until it holds `text`; false when it never does.
  bool wait_for_text(const std::string& text);

  // Sends the signal and waits for the end. Returns the exit status, or
  // -1 when ended by a signal or still running after the wait (killed).
  int stop(int signal);
  // Waits for the end without a signal.
  int wait();

  // Everything read from standard error so far (reads what is waiting).
  const std::string& err();
  pid_t pid() const { return pid_; }

 private:
  void read_err(int timeout_ms);
  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::string err_;
  bool reaped_ = false;
};

// A client connection to 127.0.0.1 (v6: ::1) on `port`.
class Client {
 public:
  // With small_buffers, the socket's buffers are kept small (a client that
  // stops reading then holds up the server soon).
  Client(int port, bool v6 = false, bool small_buffers = false);
  // From `source`, an IPv4 loopback address such as "127.0.0.2", to
  // 127.0.0.1 on `port`.
  Client(const std::string& source, int port);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool connected() const { return fd_ >= 0; }
  void send(const std::string& bytes);
  // Sends as much of `bytes` as goes out within `ms` milliseconds (for a
  // peer that stops reading); returns how much did.
  std::size_t send_for(const std::string& bytes, int ms);
  // Reads until the received text holds `marker` (or the peer closes, or
  // patience runs out); returns everything received so far.
  std::string read_until(const std::string& marker);
  // The same, waiting at most `ms` milliseconds (0: only what has come).
  std::string read_until_for(const std::string& marker, int ms);
  // Reads until the peer closes; `closed` tells whether it did.
  std::string read_to_end(bool* closed = nullptr);
  const std::string& received() const { return in_; }
  // Whether the peer has closed (as far as has been read).
  bool closed() const { return eof_; }

 private:
  bool read_some(int timeout_ms);
  int fd_ = -1;
  std::string in_;
  bool eof_ = false;
};

// One exchange: connect, send, read to the end.
std::string exchange(int port, const std::string& bytes, bool v6 = false);

// The first unused TCP port on 127.0.0.1 as the system hands it out (for a
// program that cannot take port 0).
int free_port();

// The path of a program on PATH or in /usr/sbin, or "" when there is none.
std::string find_program(const std::string& name);

}  // namespace navu::testing
