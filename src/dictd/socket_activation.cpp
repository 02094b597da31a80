// SPDX-License-Identifier: MIT
#include "dictd/socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace navu::dictd {
namespace {

// Collects listening sockets inherited from the parent process, as described by environment
// variables. take_handed_sockets() reads the variables, unsets them whether or not they were meant
// for this process, then checks each descriptor and pairs it with a name. A number counts only
// when the whole text parses and is above zero, so "3x", "0" and a missing variable all mean that
// nothing was handed over.
bool parse_positive(const char* text, long* value) {
  if (text == nullptr) return false;
  std::string_view view = text;
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), *value);
  return error == std::errc() && end == view.data() + view.size() && *value > 0;
}

}  // namespace

bool take_handed_sockets(std::vector<HandedSocket>* sockets, std::string* error) {
  sockets->clear();
  long pid = 0;
  long count = 0;
  const bool ours = parse_positive(std::getenv("LISTEN_PID"), &pid) && pid == ::getpid() &&
                    parse_positive(std::getenv("LISTEN_FDS"), &count);
  const char* names_variable = std::getenv("LISTEN_FDNAMES");
  // Copied, because the pointer from getenv() need not outlive the unsetenv() below.
  std::string names = names_variable == nullptr ? "" : names_variable;
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  if (!ours) return true;
  for (long i = 0; i < count; ++i) {
    const int fd = kFirstHandedDescriptor + static_cast<int>(i);
    int type = 0;
    int listening = 0;
    socklen_t size = sizeof type;
    socklen_t listening_size = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM ||
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listening_size) != 0 ||
        listening == 0) {
      *error = "descriptor " + std::to_string(fd) + " from LISTEN_FDS is no listening TCP socket";
      return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // With "http:dict" the first socket takes "http" and leaves "dict"; the second finds no colon,
    // takes the rest and leaves "", which any further sockets get.
    const std::size_t colon = names.find(':');
    sockets->push_back({fd, names.substr(0, colon)});
    names = colon == std::string::npos ? "" : names.substr(colon + 1);
  }
  return true;
}

}  // namespace navu::dictd
