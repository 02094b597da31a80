// SPDX-License-Identifier: MIT
#include "dictd/admission.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace navu::dictd {

// Finds out where a connection comes from, and keeps count of sessions against a total and a
// per-address limit. The three containers are kept in step: admit() enters a session in all of
// them, settle() takes it out of unsettled_ alone, and drop() takes it out of all. Both release()
// and a displacement go through drop(), so a place is uncounted once whichever comes first.
bool peer_of_descriptor(int fd, Peer* peer) {
  peer->reset();
  sockaddr_storage storage{};
  socklen_t size = sizeof storage;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) {
    return errno == ENOTSOCK;  // a pipe, a file or a terminal: local
  }
  if (storage.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&storage);
    *peer = address_from_bytes(reinterpret_cast<const std::uint8_t*>(&v4->sin_addr), 4);
  } else if (storage.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    *peer = address_from_bytes(reinterpret_cast<const std::uint8_t*>(&v6->sin6_addr), 16);
  }
  return true;  // any other family (a Unix socket) is local
}

Admission::Admission(std::vector<AddressRange> allowed, int max_connections, int max_per_address)
    : allowed_(std::move(allowed)),
      max_connections_(max_connections),
      max_per_address_(max_per_address) {}

bool Admission::allowed(const Address& address) const {
  return std::any_of(allowed_.begin(), allowed_.end(),
                     [&](const AddressRange& range) { return range_contains(range, address); });
}

Admission::Admitted Admission::admit(const Address& address) {
  Admitted admitted;
  // Places are numbered upwards and the set is sorted, so the first match is the oldest. A null
  // `from` matches any address.
  auto oldest_unsettled = [&](const Address* from) -> std::optional<Place> {
    for (Place place : unsettled_) {
      if (from == nullptr || places_.at(place).address.bytes == from->bytes) return place;
    }
    return std::nullopt;
  };
  // The address's own limit is tested first, so an address at its limit can only push out a
  // session of its own. That drop also lowers the total, which is why the total needs no second
  // test.
  auto found = per_address_.find(address.bytes);
  if (found != per_address_.end() && found->second >= max_per_address_) {
    admitted.displaced = oldest_unsettled(&address);
    if (!admitted.displaced) return admitted;
    drop(*admitted.displaced);
  } else if (in_service() >= max_connections_) {
    admitted.displaced = oldest_unsettled(nullptr);
    if (!admitted.displaced) return admitted;
    drop(*admitted.displaced);
  }
  // A fresh number for each session lets a late release() of a displaced place find nothing,
  // instead of freeing its successor.
  const Place place = next_++;
  places_.emplace(place, Holder{address, false});
  unsettled_.insert(place);
  ++per_address_[address.bytes];
  admitted.place = place;
  return admitted;
}

void Admission::settle(Place place) {
  auto found = places_.find(place);
  if (found == places_.end()) return;
  found->second.settled = true;
  unsettled_.erase(place);
}

void Admission::release(Place place) { drop(place); }

void Admission::drop(Place place) {
  auto found = places_.find(place);
  if (found == places_.end()) return;
  auto count = per_address_.find(found->second.address.bytes);
  // A count that reaches zero is erased, so the map holds only addresses with sessions.
  if (count != per_address_.end() && --count->second == 0) per_address_.erase(count);
  unsettled_.erase(place);
  places_.erase(found);
}

}  // namespace navu::dictd
