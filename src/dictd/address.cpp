// SPDX-License-Identifier: MIT
#include "dictd/address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace navu::dictd {
namespace {

// Turns text and raw bytes into addresses, endpoints and ranges, and back into text. Each address
// is held as 16 bytes, IPv4 behind the prefix below, so one bitwise comparison serves both
// families. The v4 flag is kept beside the bytes and decides how an address is printed, not
// whether a range contains it. Endpoints come either from literal addresses (parse_endpoint) or
// through the system's resolver (resolve_endpoint).
constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// The whole text must be a decimal number within low..high, or *value stays untouched. Six
// characters cannot overflow a long; for a port, "65535" passes and "65536" does not.
bool parse_number(std::string_view text, long low, long high, long* value) {
  if (text.empty() || text.size() > 6) return false;
  long n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (n < low || n > high) return false;
  *value = n;
  return true;
}

}  // namespace

// Sixteen bytes that carry the mapped prefix are marked as IPv4 too, unlike in parse_address. Any
// other size than 4 or 16 gives a default Address.
Address address_from_bytes(const std::uint8_t* bytes, std::size_t size) {
  Address address;
  if (size == 4) {
    std::memcpy(address.bytes.data(), kMappedPrefix, 12);
    std::memcpy(address.bytes.data() + 12, bytes, 4);
    address.v4 = true;
  } else if (size == 16) {
    std::memcpy(address.bytes.data(), bytes, 16);
    address.v4 = std::memcmp(bytes, kMappedPrefix, 12) == 0;
  }
  return address;
}

bool parse_address(std::string_view text, Address* address) {
  // 45 characters is the longest written form of an IPv6 address; the buffer adds the NUL that
  // inet_pton needs.
  if (text.empty() || text.size() > 45) return false;
  char buffer[46];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  std::uint8_t bytes[16];
  if (::inet_pton(AF_INET, buffer, bytes) == 1) {
    *address = address_from_bytes(bytes, 4);
    return true;
  }
  if (::inet_pton(AF_INET6, buffer, bytes) == 1) {
    // Written as IPv6, it stays IPv6 (a listener on ::ffff:127.0.0.1 is an
    // IPv6 socket), but ranges compare it as IPv4 all the same.
    std::memcpy(address->bytes.data(), bytes, 16);
    address->v4 = false;
    return true;
  }
  return false;
}

bool parse_endpoint(std::string_view text, Endpoint* endpoint) {
  // The last colon splits off the port, as an IPv6 host has colons of its own: "[::1]:80" gives
  // "[::1]" and "80".
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = text.substr(0, colon);
  long port = 0;
  if (!parse_number(text.substr(colon + 1), 0, 65535, &port)) return false;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (!parse_address(host, &endpoint->address) || endpoint->address.v4) return false;
    if (host.find(':') == std::string_view::npos) return false;
  } else {
    // An IPv6 address needs its brackets, so that the port is unambiguous.
    if (host.find(':') != std::string_view::npos) return false;
    if (!parse_address(host, &endpoint->address)) return false;
  }
  endpoint->port = static_cast<std::uint16_t>(port);
  return true;
}

// Appends one endpoint for each distinct address of the name, all with the given port. On failure
// *endpoints is unchanged and *error says why.
bool resolve_endpoint(std::string_view text, std::vector<Endpoint>* endpoints,
                      std::string* error) {
  const std::size_t colon = text.rfind(':');
  long port = 0;
  if (colon == std::string_view::npos || colon == 0 ||
      !parse_number(text.substr(colon + 1), 0, 65535, &port)) {
    *error = "not ADDR:PORT or NAME:PORT";
    return false;
  }
  const std::string host(text.substr(0, colon));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (status != 0) {
    *error = "no address for \"" + host + "\": " + ::gai_strerror(status);
    return false;
  }
  // Duplicates are looked for only among this call's results, from here on; what earlier calls
  // added is not compared.
  const std::size_t before = endpoints->size();
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    Endpoint endpoint;
    if (at->ai_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
      endpoint.address =
          address_from_bytes(reinterpret_cast<const std::uint8_t*>(&v4->sin_addr), 4);
    } else if (at->ai_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(at->ai_addr);
      endpoint.address =
          address_from_bytes(reinterpret_cast<const std::uint8_t*>(&v6->sin6_addr), 16);
    } else {
      continue;
    }
    endpoint.port = static_cast<std::uint16_t>(port);
    endpoint.from_name = true;
    const bool seen = std::any_of(endpoints->begin() + static_cast<long>(before), endpoints->end(),
                                  [&](const Endpoint& e) {
                                    return e.address.bytes == endpoint.address.bytes;
                                  });
    if (!seen) endpoints->push_back(endpoint);
  }
  ::freeaddrinfo(found);
  // The resolver may succeed and still yield no IPv4 or IPv6 address.
  if (endpoints->size() == before) {
    *error = "no address for \"" + host + "\"";
    return false;
  }
  return true;
}

bool parse_range(std::string_view text, AddressRange* range) {
  std::size_t slash = text.find('/');
  if (!parse_address(text.substr(0, slash), &range->base)) return false;
  const bool written_v4 = text.substr(0, slash).find(':') == std::string_view::npos;
  const long most = written_v4 ? 32 : 128;
  // Without a slash the range is a single address.
  long bits = most;
  if (slash != std::string_view::npos && !parse_number(text.substr(slash + 1), 0, most, &bits)) {
    return false;
  }
  // Kept as a range over the 128-bit form.
  range->bits = static_cast<int>(written_v4 ? bits + 96 : bits);
  range->base.v4 = written_v4;
  return true;
}

bool range_contains(const AddressRange& range, const Address& address) {
  int bits = range.bits;
  for (std::size_t i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    const std::uint8_t mask = bits >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - bits));
    if ((range.base.bytes[i] & mask) != (address.bytes[i] & mask)) return false;
  }
  return true;
}

std::string address_text(const Address& address) {
  // Room for the longer IPv6 form serves both families.
  char buffer[INET6_ADDRSTRLEN];
  if (address.v4) {
    ::inet_ntop(AF_INET, address.bytes.data() + 12, buffer, sizeof buffer);
  } else {
    ::inet_ntop(AF_INET6, address.bytes.data(), buffer, sizeof buffer);
  }
  return buffer;
}

std::string endpoint_text(const Endpoint& endpoint) {
  std::string host = address_text(endpoint.address);
  // The brackets keep the port apart from the address, in the form parse_endpoint reads.
  if (!endpoint.address.v4) host = "[" + host + "]";
  return host + ":" + std::to_string(endpoint.port);
}

}  // namespace navu::dictd
