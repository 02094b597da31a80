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

// EXPECT and not ASSERT, which can return only from a void function: a text that does not parse is
// reported and the test goes on.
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

// Admits a session and settles it at once; its place, or 0 when refused.
Admission::Place settled(Admission* admission, const Address& address) {
  const Admission::Admitted admitted = admission->admit(address);
  EXPECT_FALSE(admitted.displaced);
  if (!admitted.place) return 0;
  admission->settle(*admitted.place);
  return *admitted.place;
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

  const Admission::Place first = settled(&admission, one);
  EXPECT_NE(first, 0u);
  EXPECT_NE(settled(&admission, one), 0u);
  EXPECT_EQ(settled(&admission, one), 0u);  // two from one address at most
  const Admission::Place from_two = settled(&admission, two);
  EXPECT_NE(from_two, 0u);
  EXPECT_EQ(settled(&admission, six), 0u);  // three in all
  EXPECT_EQ(admission.in_service(), 3);
  admission.release(first);
  admission.release(first);  // once only
  EXPECT_EQ(admission.in_service(), 2);
  const Admission::Place from_six = settled(&admission, six);
  EXPECT_NE(from_six, 0u);
  EXPECT_EQ(settled(&admission, two), 0u);
  // Releasing what was never admitted frees no place.
  admission.release(12345);
  EXPECT_EQ(admission.in_service(), 3);
  admission.release(from_two);
  admission.release(from_six);
  EXPECT_NE(settled(&admission, two), 0u);
  EXPECT_NE(settled(&admission, two), 0u);
  EXPECT_EQ(settled(&admission, two), 0u);
}

// While every place is taken, a new session takes the place of the oldest
// one that has yet to complete a request: of its own address when that is
// the limit reached, of any address when all places are.
TEST(DictdAdmission, ANewSessionTakesThePlaceOfTheOldestUnsettledOne) {
  Admission admission({range("127.0.0.0/8")}, 4, 2);
  const Address a = address("127.0.0.2");
  const Address b = address("127.0.0.3");
  const Address c = address("127.0.0.4");
  const Address honest = address("127.0.0.1");
  std::vector<Admission::Place> slow;
  for (const Address& from : {a, a, b, b}) {
    const Admission::Admitted admitted = admission.admit(from);
    ASSERT_TRUE(admitted.place);
    EXPECT_FALSE(admitted.displaced);
    slow.push_back(*admitted.place);
  }
  // All four places are slow ones: the oldest goes.
  Admission::Admitted admitted = admission.admit(honest);
  ASSERT_TRUE(admitted.place);
  EXPECT_EQ(admitted.displaced, slow[0]);
  admission.settle(*admitted.place);
  EXPECT_EQ(admission.in_service(), 4);
  admission.release(slow[0]);  // its session ends later: no place freed twice
  EXPECT_EQ(admission.in_service(), 4);
  // A third from b finds b at its limit: b's oldest goes, not a's.
  admitted = admission.admit(b);
  ASSERT_TRUE(admitted.place);
  EXPECT_EQ(admitted.displaced, slow[2]);
  // Once settled, a place stays: with only settled ones left, c waits.
  for (Admission::Place place : {slow[1], slow[3], *admitted.place}) admission.settle(place);
  admitted = admission.admit(c);
  EXPECT_FALSE(admitted.place);
  EXPECT_FALSE(admitted.displaced);
  EXPECT_EQ(admission.in_service(), 4);
}

// A connected TCP pair on 127.0.0.1: [0] the client's end, [1] the server's.
struct LoopbackPair {
  int fd[2] = {-1, -1};
  // The port is left 0, so bind picks a free one and getsockname writes it into the address that
  // connect uses. The listen queue completes the connection, so one thread can connect before it
  // accepts. After a failed step fd[1] is still -1, which the test checks.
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
  // An address is put in first, so that finding none afterwards shows that the call cleared it.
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
