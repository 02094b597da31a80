// SPDX-License-Identifier: MIT
// Who may be served, and how many at once: the address ranges allowed to
// connect, and the count of sessions in all and from each address. One
// Admission serves every protocol the server speaks, so that the limits
// hold for all of its connections together. Plain data, no sockets; not
// thread-safe (the server keeps its counts under a mutex of its own).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "dictd/address.h"

namespace navu::dictd {

// Where a client comes from: an address, or none for a local client (one
// on a pipe, a terminal or a Unix socket), which is always allowed.
using Peer = std::optional<Address>;

// The peer of a connected descriptor: its address when it is an IPv4 or
// IPv6 socket, none when it is not a socket or a local one. False when it
// is a socket whose peer cannot be told (not connected, say).
bool peer_of_descriptor(int fd, Peer* peer);

class Admission {
 public:
  // An empty `allowed` lets nobody in over the network.
  Admission(std::vector<AddressRange> allowed, int max_connections, int max_per_address);

  bool allowed(const Address& address) const;

  // Counts a session from the address in; false when a limit is reached.
  bool admit(const Address& address);
  // Its session is over: the place is free again.
  void release(const Address& address);

  int in_service() const { return in_service_; }

 private:
  std::vector<AddressRange> allowed_;
  int max_connections_;
  int max_per_address_;
  std::map<std::array<std::uint8_t, 16>, int> per_address_;
  int in_service_ = 0;
};

}  // namespace navu::dictd
