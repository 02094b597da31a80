// SPDX-License-Identifier: MIT
// Who may be served, and how many at once: the address ranges allowed to
// connect, and the count of sessions in all and from each address. One
// Admission serves every protocol the server speaks, so that the limits
// hold for all of its connections together. Plain data, no sockets; not
// thread-safe (the server keeps its counts under a mutex of its own).
//
// Each session admitted holds a place until it is released. A place whose
// session has yet to complete a request (settle()) can be taken: when the
// limits are reached, a new session takes the place of the oldest such one
// (of its own address when that address is the limit), so that clients
// that open connections and trickle bytes into them cannot shut others out.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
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

  using Place = std::uint64_t;
  struct Admitted {
    std::optional<Place> place;      // none: a limit is reached
    std::optional<Place> displaced;  // the place it took, whose session must end now
  };
  // Counts a session from the address in.
  Admitted admit(const Address& address);
  // Its session has completed a request: the place can no longer be taken.
  void settle(Place place);
  // Its session is over: the place is free again (once; a place taken is
  // free already).
  void release(Place place);

  int in_service() const { return static_cast<int>(places_.size()); }

 private:
  struct Holder {
    Address address;
    bool settled = false;
  };
  void drop(Place place);

  std::vector<AddressRange> allowed_;
  int max_connections_;
  int max_per_address_;
  std::map<std::array<std::uint8_t, 16>, int> per_address_;
  std::map<Place, Holder> places_;
  std::set<Place> unsettled_;  // oldest first
  Place next_ = 1;
};

}  // namespace navu::dictd
