// SPDX-License-Identifier: MIT
// http_load: many concurrent HTTP clients on loopback, each on a kept-alive
// connection of its own, sending one GET after another for a bounded time
// and count; prints the requests per second and the latency percentiles
// of all of them, in dict_load's format.
//
//   http_load PORT CLIENTS SECONDS MAX_REQUESTS TARGET...
//
// Each client asks for the TARGETs (e.g. '/api/define?q=CPU') in turn, one
// at a time, and reads each whole response. Only 127.0.0.1 is used. A
// response with a status other than 200 counts as a failure.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Shared {
  int port;
  double seconds;
  long max_requests;
  std::vector<std::string> targets;
  std::atomic<long> sent{0};
  std::atomic<long> failures{0};
  std::mutex mutex;
  std::vector<double> latencies_ms;
};

// Reads one response: its head up to the empty line, then as many octets
// of body as Content-Length says. False when the connection fails or the
// status is not 200.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}
  bool response() {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!more()) return false;
    }
    const std::string head = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    std::size_t length = 0;
    const std::size_t field = head.find("\r\nContent-Length: ");
    if (field != std::string::npos) length = std::strtoul(head.c_str() + field + 18, nullptr, 10);
    while (buffer_.size() < length) {
      if (!more()) return false;
    }
    buffer_.erase(0, length);
    return head.compare(0, 12, "HTTP/1.1 200") == 0;
  }

 private:
  bool more() {
    char chunk[65536];
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
  int fd_;
  std::string buffer_;
};

void client(Shared* shared, int index) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(shared->port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  struct timeval patience = {30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ++shared->failures;
    ::close(fd);
    return;
  }
  Reader reader(fd);
  std::vector<double> mine;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(shared->seconds));
  for (std::size_t i = static_cast<std::size_t>(index); Clock::now() < end; ++i) {
    if (shared->sent.fetch_add(1) >= shared->max_requests) break;
    const std::string request = "GET " + shared->targets[i % shared->targets.size()] +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const Clock::time_point start = Clock::now();
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()) ||
        !reader.response()) {
      ++shared->failures;
      break;
    }
    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  ::close(fd);
  std::lock_guard<std::mutex> lock(shared->mutex);
  shared->latencies_ms.insert(shared->latencies_ms.end(), mine.begin(), mine.end());
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[i];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: http_load PORT CLIENTS SECONDS MAX_REQUESTS TARGET...\n");
    return 2;
  }
  Shared shared;
  shared.port = std::atoi(argv[1]);
  const int clients = std::max(1, std::atoi(argv[2]));
  shared.seconds = std::atof(argv[3]);
  shared.max_requests = std::atol(argv[4]);
  for (int i = 5; i < argc; ++i) shared.targets.emplace_back(argv[i]);

  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) threads.emplace_back(client, &shared, i);
  for (std::thread& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<double>& l = shared.latencies_ms;
  std::sort(l.begin(), l.end());
  std::printf("%ld queries %.1f qps p50 %.2f ms p90 %.2f ms p99 %.2f ms max %.2f ms failures %ld\n",
              static_cast<long>(l.size()), static_cast<double>(l.size()) / elapsed,
              percentile(l, 0.50), percentile(l, 0.90), percentile(l, 0.99),
              l.empty() ? 0.0 : l.back(), shared.failures.load());
  return shared.failures.load() == 0 ? 0 : 1;
}
