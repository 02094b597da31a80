// SPDX-License-Identifier: MIT
// Listening sockets handed over by a service manager: LISTEN_PID names this
// process and LISTEN_FDS counts the sockets, which begin at descriptor 3;
// LISTEN_FDNAMES may name them, colon-separated ("http" for the web side).
#pragma once

#include <string>
#include <vector>

namespace navu::dictd {

constexpr int kFirstHandedDescriptor = 3;

struct HandedSocket {
  int fd = -1;
  std::string name;  // from LISTEN_FDNAMES; "" when unnamed
};

// The sockets handed over, or none when the variables are absent or
// meant for another process. The variables are removed from the
// environment, so that children would not take the sockets for theirs.
// Returns false with *error when a descriptor is no listening TCP socket.
bool take_handed_sockets(std::vector<HandedSocket>* sockets, std::string* error);

}  // namespace navu::dictd
