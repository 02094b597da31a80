// SPDX-License-Identifier: MIT
#include "dictd/admission.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace navu::dictd {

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

bool Admission::admit(const Address& address) {
  int& from_address = per_address_[address.bytes];
  if (in_service_ >= max_connections_ || from_address >= max_per_address_) {
    if (from_address == 0) per_address_.erase(address.bytes);
    return false;
  }
  ++from_address;
  ++in_service_;
  return true;
}

void Admission::release(const Address& address) {
  auto found = per_address_.find(address.bytes);
  if (found == per_address_.end()) return;
  if (--found->second == 0) per_address_.erase(found);
  --in_service_;
}

}  // namespace navu::dictd
