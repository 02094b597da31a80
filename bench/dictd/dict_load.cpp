// SPDX-License-Identifier: MIT
// dict_load: many concurrent DICT clients on loopback, each on a
// connection of its own, sending one query after another for a bounded
// time and count; prints the queries per second and the latency
// percentiles of all of them.
//
//   dict_load [--quick-ack] PORT CLIENTS SECONDS MAX_QUERIES COMMAND...
//
// Each client sends the COMMANDs (e.g. 'define wave "CPU"') in turn, one
// at a time, and waits for each whole answer. Only 127.0.0.1 is used.
//
// By default a client acknowledges what it receives as the system does,
// delaying the acknowledgement, as dict and the other clients do: a server
// that writes an answer in several small pieces then waits for it
// (Nagle's algorithm) before each answer ends, as real clients feel. With
// --quick-ack a client asks for every acknowledgement to go at once
// (TCP_QUICKACK after each read), which measures what a server can answer
// rather than that wait.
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
  bool quick_ack = false;
  int port;
  double seconds;
  long max_queries;
  std::vector<std::string> commands;
  std::atomic<long> sent{0};
  std::atomic<long> failures{0};
  std::mutex mutex;
  std::vector<double> latencies_ms;
};

// Reads lines until the answer to one command is complete: a final status
// line outside a text (2xx, or 4xx/5xx), texts skipped up to their ".".
class Reader {
 public:
  Reader(int fd, bool quick_ack) : fd_(fd), quick_ack_(quick_ack) {}
  bool line(std::string* out) {
    for (;;) {
      std::size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        *out = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return true;
      }
      char chunk[65536];
      ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      if (quick_ack_) {
        // Not kept by the system: asked for again after every read.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
      }
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  bool answer() {
    std::string l;
    bool in_text = false;
    while (line(&l)) {
      if (in_text) {
        if (l == ".") in_text = false;
        continue;
      }
      if (l.size() < 3) return false;
      const char first = l[0];
      if (first == '1') {
        in_text = l.compare(0, 3, "150") != 0;
        continue;
      }
      return first == '2' || first == '5' || first == '4';
    }
    return false;
  }

 private:
  int fd_;
  bool quick_ack_;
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
  if (shared->quick_ack) ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
  Reader reader(fd, shared->quick_ack);
  std::string banner;
  if (!reader.line(&banner) || banner.compare(0, 3, "220") != 0) {
    ++shared->failures;
    ::close(fd);
    return;
  }
  std::vector<double> mine;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(shared->seconds));
  for (std::size_t i = static_cast<std::size_t>(index); Clock::now() < end; ++i) {
    if (shared->sent.fetch_add(1) >= shared->max_queries) break;
    const std::string command = shared->commands[i % shared->commands.size()] + "\r\n";
    const Clock::time_point start = Clock::now();
    if (::send(fd, command.data(), command.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(command.size()) ||
        !reader.answer()) {
      ++shared->failures;
      break;
    }
    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  ::send(fd, "quit\r\n", 6, MSG_NOSIGNAL);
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
  Shared shared;
  if (argc > 1 && std::string(argv[1]) == "--quick-ack") {
    shared.quick_ack = true;
    --argc;
    ++argv;
  }
  if (argc < 6) {
    std::fprintf(stderr, "usage: dict_load [--quick-ack] PORT CLIENTS SECONDS MAX_QUERIES COMMAND...\n");
    return 2;
  }
  shared.port = std::atoi(argv[1]);
  const int clients = std::max(1, std::atoi(argv[2]));
  shared.seconds = std::atof(argv[3]);
  shared.max_queries = std::atol(argv[4]);
  for (int i = 5; i < argc; ++i) shared.commands.emplace_back(argv[i]);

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
