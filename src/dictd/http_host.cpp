// SPDX-License-Identifier: MIT
#include "dictd/http_host.h"

#include <algorithm>

namespace navu::dictd {
namespace {

// Judges a Host value in steps: judge_host() cuts off the port, checks the spelling, then compares
// the host as an address or, if it does not parse as one, as a normalised name. The checks on
// spelling come first, so kForeign is given only to a well-formed host.
bool is_name_octet(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

// The other octets RFC 3986 lets a reg-name hold (sub-delims, "_", "~" and
// percent escapes): such a host is well formed, but never one of ours.
bool is_other_name_octet(char c) {
  return std::string_view("_~%!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool same_address(const Address& a, const Address& b) { return a.bytes == b.bytes; }

}  // namespace

std::string normal_host_name(std::string_view name) {
  // One dot only: "a.." becomes "a.", which still differs from "a".
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool valid_host_name(std::string_view name) {
  // A single trailing dot passes, as in "a."; "." alone fails on its leading dot.
  return !name.empty() && name.size() <= 253 && std::all_of(name.begin(), name.end(), is_name_octet) &&
         name.front() != '.' && name.find("..") == std::string_view::npos;
}

HostVerdict judge_host(std::string_view field, const WebHosts& hosts, const Address& local) {
  std::string_view host = field;
  std::string_view port;
  bool literal = false;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return HostVerdict::kMalformed;
    port = host.substr(close + 1);
    // For "[::1]:80" the bracket closes at 4, so the port part is ":80" and the host the 3 octets
    // "::1".
    host = host.substr(1, close - 1);
    if (!port.empty() && port.front() != ':') return HostVerdict::kMalformed;
    literal = true;
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    // Splits at the last colon, so a bare "::1" leaves ":" as the host, which the octet check
    // below refuses.
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  if (!port.empty()) port.remove_prefix(1);  // the ":"
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    return HostVerdict::kMalformed;
  }
  if (host.empty()) return HostVerdict::kMalformed;
  Address address;
  if (literal) {
    if (host.find(':') == std::string_view::npos || !parse_address(host, &address)) {
      return HostVerdict::kMalformed;
    }
  } else {
    for (char c : host) {
      if (!is_name_octet(c) && !is_other_name_octet(c)) return HostVerdict::kMalformed;
    }
    if (!parse_address(host, &address)) {
      const std::string name = normal_host_name(host);
      // Ours even when the configured names do not list it.
      if (name == "localhost") return HostVerdict::kOurs;
      return std::find(hosts.names.begin(), hosts.names.end(), name) != hosts.names.end()
                 ? HostVerdict::kOurs
                 : HostVerdict::kForeign;
    }
  }
  // The address the client reached counts even if the configured list lacks it.
  if (same_address(address, local)) return HostVerdict::kOurs;
  for (const Address& ours : hosts.addresses) {
    if (same_address(address, ours)) return HostVerdict::kOurs;
  }
  return HostVerdict::kForeign;
}

}  // namespace navu::dictd
