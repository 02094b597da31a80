// SPDX-License-Identifier: MIT
#include "dictd/address.h"

#include <gtest/gtest.h>

namespace navu::dictd {
namespace {

// Runs the parsers over tables of address text and checks what comes out: endpoints must print
// back as they were written, and ranges must hold or reject given addresses. The first two tests
// go through accepted input first and refused input second, with SCOPED_TRACE naming the entry at
// fault. The last one starts from raw bytes instead of text.
TEST(DictdAddress, EndpointsRoundTripAndBadOnesAreRefused) {
  const char* const good[] = {"127.0.0.1:2628", "[::1]:0", "0.0.0.0:65535", "[::]:80",
                              "[fe80::1]:7"};
  for (const char* text : good) {
    SCOPED_TRACE(text);
    Endpoint endpoint;
    ASSERT_TRUE(parse_endpoint(text, &endpoint));
    EXPECT_EQ(endpoint_text(endpoint), text);
  }
  // 65536 is one past the largest 16-bit port. "::1:80" lacks the brackets that set the port apart
  // from the address, and "localhost:2628" is refused because names are left to resolve_endpoint.
  const char* const bad[] = {"127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", ":80", "::1:80",
                             "[127.0.0.1]:80", "localhost:2628", "[::1]:-1", "1.2.3:4",
                             "127.0.0.1:2628x", "[::1:80"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    Endpoint endpoint;
    EXPECT_FALSE(parse_endpoint(text, &endpoint));
  }
}

TEST(DictdAddress, RangesHoldTheirAddressesAcrossFamilies) {
  struct Case {
    const char* range;
    const char* address;
    bool inside;
  };
  const Case cases[] = {
      {"127.0.0.0/8", "127.0.0.1", true},
      {"127.0.0.0/8", "127.255.1.2", true},
      {"127.0.0.0/8", "128.0.0.1", false},
      {"127.0.0.0/8", "::ffff:127.0.0.1", true},  // an IPv4-mapped peer on an IPv6 socket
      {"127.0.0.0/8", "::1", false},
      {"::1/128", "::1", true},
      {"::1", "::2", false},
      {"10.1.2.3", "10.1.2.3", true},
      {"10.1.2.3", "10.1.2.4", false},
      {"192.168.0.0/23", "192.168.1.200", true},
      {"192.168.0.0/23", "192.168.2.1", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/33", "2001:db8:ffff::1", false},
      {"::/0", "2001:db8::1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " " + c.address);
    AddressRange range;
    Address address;
    ASSERT_TRUE(parse_range(c.range, &range));
    ASSERT_TRUE(parse_address(c.address, &address));
    EXPECT_EQ(range_contains(range, address), c.inside);
  }
  for (const char* bad : {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x", "/8", "host/8"}) {
    SCOPED_TRACE(bad);
    AddressRange range;
    EXPECT_FALSE(parse_range(bad, &range));
  }
}

TEST(DictdAddress, SocketBytesTakeMappedAddressesAsIpv4) {
  // Ten zero bytes and two of 0xff are the IPv4-mapped prefix; the last four bytes are the IPv4
  // address.
  const std::uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
  Address address = address_from_bytes(mapped, 16);
  EXPECT_TRUE(address.v4);
  EXPECT_EQ(address_text(address), "127.0.0.1");
  const std::uint8_t v4[4] = {10, 0, 0, 7};
  EXPECT_EQ(address_text(address_from_bytes(v4, 4)), "10.0.0.7");
}

}  // namespace
}  // namespace navu::dictd
