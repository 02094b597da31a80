// SPDX-License-Identifier: MIT
#include "dictd/admission.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace navu::dictd {
namespace {

Address address(const char* text) {
  Address a;
  EXPECT_TRUE(parse_address(text, &a)) << text;
  return a;
}

AddressRange range(const char* text) {
  AddressRange r;
  EXPECT_TRUE(parse_range(text, &r)) << text;
  return r;
}

TEST(DictdAdmission, CountsSessionsInAllAndPerAddress) {
  Admission admission({range("127.0.0.0/8"), range("::1")}, 3, 2);
  const Address one = address("127.0.0.1");
  const Address two = address("127.0.0.2");
  const Address six = address("::1");
  EXPECT_TRUE(admission.allowed(one));
  EXPECT_TRUE(admission.allowed(six));
  EXPECT_FALSE(admission.allowed(address("10.0.0.1")));
  EXPECT_FALSE(admission.allowed(address("::2")));

  EXPECT_TRUE(admission.admit(one));
  EXPECT_TRUE(admission.admit(one));
  EXPECT_FALSE(admission.admit(one));  // two from one address at most
  EXPECT_TRUE(admission.admit(two));
  EXPECT_FALSE(admission.admit(six));  // three in all
  EXPECT_EQ(admission.in_service(), 3);
  admission.release(one);
  EXPECT_TRUE(admission.admit(six));
  EXPECT_FALSE(admission.admit(two));
  // Releasing what was never admitted frees no place.
  admission.release(address("127.0.0.9"));
  EXPECT_EQ(admission.in_service(), 3);
  EXPECT_FALSE(admission.admit(address("127.0.0.9")));
  for (const Address& a : {one, two, six}) admission.release(a);
  EXPECT_EQ(admission.in_service(), 0);
  EXPECT_TRUE(admission.admit(one));
  EXPECT_TRUE(admission.admit(one));
}

// A connected TCP pair on 127.0.0.1: [0] the client's end, [1] the server's.
struct LoopbackPair {
  int fd[2] = {-1, -1};
  LoopbackPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::listen(listener, 1) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
      fd[0] = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(fd[0], reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        fd[1] = ::accept(listener, nullptr, nullptr);
      }
    }
    ::close(listener);
  }
  ~LoopbackPair() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
};

TEST(DictdAdmission, ThePeerOfADescriptorIsItsAddressOrLocal) {
  LoopbackPair tcp;
  ASSERT_GE(tcp.fd[1], 0);
  Peer peer;
  ASSERT_TRUE(peer_of_descriptor(tcp.fd[1], &peer));
  ASSERT_TRUE(peer.has_value());
  EXPECT_EQ(address_text(*peer), "127.0.0.1");

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  peer = address("10.0.0.1");
  EXPECT_TRUE(peer_of_descriptor(pair[1], &peer));
  EXPECT_FALSE(peer.has_value());  // a Unix socket is local
  ::close(pair[0]);
  ::close(pair[1]);

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_TRUE(peer_of_descriptor(pipe_ends[0], &peer));
  EXPECT_FALSE(peer.has_value());  // no socket at all
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);

  // A network socket whose peer cannot be told is not taken for local.
  const int lone = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(lone, 0);
  EXPECT_FALSE(peer_of_descriptor(lone, &peer));
  ::close(lone);
}

}  // namespace
}  // namespace navu::dictd
