// SPDX-License-Identifier: MIT
// Numeric addresses and address ranges, IPv4 and IPv6, as plain data: the
// parsing of "ADDR:PORT" and "ADDR/BITS" on the command line and the test
// of a peer's address against the ranges allowed to connect.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace navu::dictd {

// An IPv4 address is kept as its IPv4-mapped IPv6 form (::ffff:a.b.c.d),
// so that one comparison serves both families.
struct Address {
  std::array<std::uint8_t, 16> bytes{};
  bool v4 = false;
};

struct AddressRange {
  Address base;
  int bits = 0;  // of the address's own family: 0..32 for IPv4, 0..128 for IPv6
};

struct Endpoint {
  Address address;
  std::uint16_t port = 0;
  // One of the addresses a host name was found to have: where it cannot
  // be listened on (IPv6 on a system without it), the others still are.
  bool from_name = false;
};

// "127.0.0.1" or "::1" (no brackets, no names).
bool parse_address(std::string_view text, Address* address);

// "127.0.0.1:2628" or "[::1]:2628"; port 0 picks a free port.
bool parse_endpoint(std::string_view text, Endpoint* endpoint);

// "localhost:2628": a host name and a port, the name's addresses found by
// the system's resolver (getaddrinfo), each once, in the order it gives
// them. False, with *error saying why, when the text is no NAME:PORT or the
// name has no address.
bool resolve_endpoint(std::string_view text, std::vector<Endpoint>* endpoints,
                      std::string* error);

// "10.0.0.0/8", "::1/128", or a bare address (all of its bits).
bool parse_range(std::string_view text, AddressRange* range);

// Whether the range holds the address. An IPv4-mapped IPv6 address counts
// as the IPv4 address it maps.
bool range_contains(const AddressRange& range, const Address& address);

// The address as text: "127.0.0.1", "::1".
std::string address_text(const Address& address);

// "127.0.0.1:2628", "[::1]:2628".
std::string endpoint_text(const Endpoint& endpoint);

// From the bytes a socket gives: 4 bytes for IPv4, 16 for IPv6 (an
// IPv4-mapped one is taken as IPv4).
Address address_from_bytes(const std::uint8_t* bytes, std::size_t size);

}  // namespace navu::dictd
