// SPDX-License-Identifier: MIT
#include "dictd/http_host.h"

#include <gtest/gtest.h>

#include <string>

namespace navu::dictd {
namespace {

// Checks http_host.h without sockets: a table of Host values runs through judge_host() against one
// fixed set of hosts, and short lists of names run through valid_host_name(). This helper parses
// the literals for both the listed and the local address; its check does not end the test on
// failure, but reports the text.
Address address(const char* text) {
  Address a;
  EXPECT_TRUE(parse_address(text, &a)) << text;
  return a;
}

TEST(DictdHttpHost, OnlyTheServersOwnNamesAndAddressesAreAnswered) {
  WebHosts hosts;
  // Stored in normal form, since judge_host() normalises only the field it is given, not this
  // list.
  hosts.names = {"dict.example"};
  hosts.addresses = {address("127.0.0.1"), address("::1")};
  const Address local = address("192.168.1.5");  // where this connection came in
  struct Case {
    std::string field;
    HostVerdict verdict;
  };
  // "DICT.Example.:443" loses its port first and its final dot after that, then matches in lower
  // case. "a_b~c" is foreign rather than malformed because its octets are allowed in a host, while
  // the "@" of "user@localhost" is not.
  const Case cases[] = {
      {"localhost", HostVerdict::kOurs},
      {"LocalHost.:8080", HostVerdict::kOurs},
      {"127.0.0.1", HostVerdict::kOurs},
      {"127.0.0.1:8080", HostVerdict::kOurs},
      {"127.0.0.1:", HostVerdict::kOurs},  // an empty port is allowed
      {"[::1]:8080", HostVerdict::kOurs},
      {"[::ffff:127.0.0.1]", HostVerdict::kOurs},
      {"192.168.1.5:80", HostVerdict::kOurs},
      {"dict.example", HostVerdict::kOurs},
      {"DICT.Example.:443", HostVerdict::kOurs},
      // Other sites' names, and addresses that are not this server's.
      {"evil.example", HostVerdict::kForeign},
      {"dict.example.evil.example", HostVerdict::kForeign},
      {"localhost.evil.example", HostVerdict::kForeign},
      {"127.0.0.2", HostVerdict::kForeign},
      {"[::2]", HostVerdict::kForeign},
      {"a_b~c", HostVerdict::kForeign},
      // No host at all.
      {"", HostVerdict::kMalformed},
      {":8080", HostVerdict::kMalformed},
      {"evil/<script>", HostVerdict::kMalformed},
      {"evil example", HostVerdict::kMalformed},
      {"::1", HostVerdict::kMalformed},
      {"[::1", HostVerdict::kMalformed},
      {"[::1]x", HostVerdict::kMalformed},
      {"[127.0.0.1]", HostVerdict::kMalformed},
      {"[nothing]", HostVerdict::kMalformed},
      {"localhost:80a", HostVerdict::kMalformed},
      {"localhost:123456", HostVerdict::kMalformed},
      {"user@localhost", HostVerdict::kMalformed},
  };
  for (const Case& c : cases) {
    // Names the field in a failure, as the loop's expectation is the same line for each case.
    SCOPED_TRACE(c.field);
    EXPECT_EQ(judge_host(c.field, hosts, local), c.verdict);
  }
}

TEST(DictdHttpHost, NamesForTheCommandLine) {
  for (const char* good : {"dict.example", "localhost", "a-b.c9", "x"}) {
    EXPECT_TRUE(valid_host_name(good)) << good;
  }
  // "a:80" and "[::1]" fail here though a Host field may hold such forms: the option takes a bare
  // name.
  for (const char* bad : {"", ".", ".x", "a..b", "a b", "a/b", "a:80", "[::1]", "ä.example"}) {
    EXPECT_FALSE(valid_host_name(bad)) << bad;
  }
  // One octet over the limit of 253; the letters themselves are allowed, so only the length can
  // refuse it.
  EXPECT_FALSE(valid_host_name(std::string(254, 'a')));
  EXPECT_EQ(normal_host_name("Dict.Example."), "dict.example");
}

}  // namespace
}  // namespace navu::dictd
