// SPDX-License-Identifier: MIT
// Which Host a web request may name. A page on another site can reach the
// server through the browser when its name is made to point here (DNS
// rebinding); the browser then sends that site's name as the Host. So the
// server answers only the names that are its own: its addresses (those it
// listens on, and the one the connection came to), "localhost", and the
// names given with --http-host. Plain data, no sockets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dictd/address.h"

namespace navu::dictd {

struct WebHosts {
  std::vector<std::string> names;   // lower case, without a trailing dot
  std::vector<Address> addresses;
};

enum class HostVerdict {
  kOurs,       // answered
  kMalformed,  // no host as RFC 3986 spells one: 400
  kForeign,    // another site's name: 421
};

// The Host field's value ("name", "name:port", "1.2.3.4:80", "[::1]:80"),
// judged against the hosts and the address the connection came to.
HostVerdict judge_host(std::string_view field, const WebHosts& hosts, const Address& local);

// Whether NAME can be given to --http-host: a host name of letters, digits,
// "-" and ".", not empty and at most 253 octets.
bool valid_host_name(std::string_view name);

// The name as judge_host compares it: lower case, one trailing dot gone.
std::string normal_host_name(std::string_view name);

}  // namespace navu::dictd
