// SPDX-License-Identifier: MIT
#include "dictd/server.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

// Boost.Asio needs <utility> before it under g++ 12 in C++20.
#include <utility>

#include <boost/asio.hpp>

#include "dictd/admission.h"
#include "dictd/connection_host.h"
#include "dictd/databases.h"
#include "dictd/dict_connection.h"
#include "dictd/http_connection.h"
#include "dictd/log.h"
#include "dictd/session.h"
#include "dictd/socket_activation.h"
#include "dictd/thread_signals.h"

namespace navu::dictd {
namespace {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

// After a failed accept (no descriptors left, say), the next try waits.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// Web requests waiting for their answers at once, look-ups and full-text
// scans; more wait their turn.
constexpr std::size_t kWebLookupThreads = 8;
constexpr std::size_t kWebScanThreads = 2;
// Loops that serve sessions: their sockets, timers and look-ups. Each has
// a thread of its own, and a new connection goes to the next loop in turn,
// so that a query is read, looked up and answered on one thread without
// waking another: several threads sharing one loop hand each other every
// query, which costs about twice the processor time per query and four
// times the wait when few clients are about. A thread held by a look-up
// whose reads take long is replaced while it is away (set_caller_watch).
// One loop per processor, up to eight: on fifteen processors eight loops
// answered 1.5 to 2 times the queries of four, at half the wait.
constexpr unsigned kMaxSessionLoops = 8;

unsigned session_loop_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMaxSessionLoops);
}

using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

// One loop that serves sessions, and what its threads keep: the one that
// runs it, and those started while a look-up holds that one.
struct SessionLoop {
  SessionLoop() : open(asio::make_work_guard(io)) {}
  asio::io_context io;
  // Keeps the loop going between connections, until the server's own loop
  // has ended.
  WorkGuard open;
  // Where the library tells that a look-up holds a thread of this loop.
  DictionaryLibrary::CallerHeld held;
  bool usable = false;         // its first thread has started
  unsigned replacing = 0;      // threads started in place of held ones, under threads_mutex_
  std::atomic<int> spare{0};   // threads that are to leave it
};

// The session loop of the thread that runs one, for the library's watch.
thread_local SessionLoop* this_thread_loop = nullptr;

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// SIGTERM, SIGINT and SIGHUP are blocked in every thread of the server and
// taken by one thread of their own with sigwait(), which hands them on: no
// handler runs at an arbitrary point, and no signal can be left pending in
// a thread that never looks at it.
class SignalWaiter {
 public:
  // Blocks the signals in this thread (before any other thread starts, so
  // that all of them inherit the mask).
  SignalWaiter() {
    ::sigemptyset(&set_);
    ::sigaddset(&set_, SIGTERM);
    ::sigaddset(&set_, SIGINT);
    ::sigaddset(&set_, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  ~SignalWaiter() { finish(); }

  // Calls on_signal (on the waiting thread) for every signal that comes.
  void start(std::function<void(int signal)> on_signal) {
    thread_ = std::thread([this, on_signal = std::move(on_signal)]() {
      int signal = 0;
      while (::sigwait(&set_, &signal) == 0) {
        if (finished_.load()) return;
        on_signal(signal);
      }
    });
  }

  // Ends the waiting thread: a signal of its own wakes it.
  void finish() {
    if (!thread_.joinable()) return;
    finished_.store(true);
    ::pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }

 private:
  sigset_t set_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Reloads the dictionaries (SIGHUP) on a thread of its own, so that a file
// that is slow to open holds up neither the signals nor any session; one
// reload at a time, and a signal that comes during one brings one more
// after it. The thread uses only the options and the library, which last
// as long as the process.
class Reloader {
 public:
  Reloader(const ServerOptions& options, DictionaryLibrary* library)
      : state_(std::make_shared<State>(options, library)) {}

  void reload() {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->running) {
        state_->again = true;
        return;
      }
      state_->running = true;
    }
    const NoSignalsForNewThreads blocked;
    try {
      std::thread([state = state_]() { run(*state); }).detach();
    } catch (const std::system_error&) {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->running = false;
      log_message("SIGHUP: no thread to reload the dictionaries on; they stay as they were");
    }
  }

 private:
  struct State {
    State(const ServerOptions& o, DictionaryLibrary* l) : options(o), library(l) {}
    const ServerOptions& options;
    DictionaryLibrary* library;
    std::mutex mutex;
    bool running = false;
    bool again = false;
  };

  static void run(State& state) {
    for (;;) {
      std::vector<DatabaseFile> fresh;
      std::string error;
      if (load_databases(state.options, &fresh, &error)) {
        for (const DatabaseFile& database : fresh) {
          if (!database.doubt.empty()) log_message(database.path + ": " + database.doubt);
        }
        log_message(state.library->reload(std::move(fresh)));
      } else {
        log_message("SIGHUP: " + error + "; the dictionaries stay as they were");
      }
      std::lock_guard<std::mutex> lock(state.mutex);
      if (!state.again) {
        state.running = false;
        return;
      }
      state.again = false;
    }
  }

  std::shared_ptr<State> state_;
};

// What the connections share: the library, the limits, and the
// bookkeeping of who is connected, on the DICT side and the web side.
//
// The server's own loop, on a thread of its own, accepts and stops
// (accepting, stopping, the listening sockets and their timers belong to
// its strand); each connection lives on a strand of one of the session
// loops. The counts of the admission and the set of connections, which
// connections change from their strands, are kept under one mutex. The
// server's loop ends once it is stopping and the last connection has
// gone (or, serving standard input, once that session has ended); the
// session loops end after it, when their work is done.
class Server final : public ConnectionHost {
 public:
  Server(const ServerOptions& options, DictionaryLibrary* library)
      : options_(options),
        library_(library),
        limits_(limits_from(options)),
        host_(host_name()),
        admission_(options.allow.empty() ? loopback_ranges() : options.allow,
                   limits_.max_connections, limits_.max_per_address),
        server_strand_(asio::make_strand(io_)),
        hard_stop_(server_strand_) {
    http_setup_.links = options.links;
    http_setup_.max_matches = limits_.max_matches;
    http_setup_.max_definitions = limits_.max_definitions;
    for (unsigned i = 0; i < session_loop_count(); ++i) {
      auto loop = std::make_unique<SessionLoop>();
      SessionLoop* raw = loop.get();
      loop->held = [this, raw](bool held) { on_held(raw, held); };
      loops_.push_back(std::move(loop));
    }
    library_->set_caller_watch([]() -> const DictionaryLibrary::CallerHeld* {
      return this_thread_loop != nullptr ? &this_thread_loop->held : nullptr;
    });
  }

  // The session loop for a session on standard input.
  asio::io_context& stdio_loop() { return loops_.front()->io; }
  DictionaryLibrary* library() override { return library_; }
  const ServerLimits& limits() const override { return limits_; }
  // The web side's requests wait for their answers (a page or an API call
  // may take several look-ups) on threads of their own, look-ups and
  // full-text scans apart as in the library.
  asio::thread_pool& web_pool(bool scans) override { return scans ? web_scans_ : web_lookups_; }
  const HttpSetup& http_setup() const override { return http_setup_; }
  const WebHosts& web_hosts() const override { return web_hosts_; }
  void settle(Admission::Place place) override {
    std::lock_guard<std::mutex> lock(mutex_);
    admission_.settle(place);
  }
  void release(Admission::Place place) override {
    std::lock_guard<std::mutex> lock(mutex_);
    admission_.release(place);
    by_place_.erase(place);
  }

  SessionSetup session_setup() override {
    SessionSetup setup;
    setup.host = host_;
    // <session.pid.time@host>, appended piece by piece (a chain of "+"
    // trips a false -Wrestrict in GCC 12 at -O3).
    std::string& id = setup.message_id;
    id = "<";
    id.append(std::to_string(sessions_.fetch_add(1) + 1)).append(".").append(std::to_string(::getpid()));
    id.append(".").append(std::to_string(std::time(nullptr))).append("@").append(host_);
    id.append(">");
    setup.databases = [library = library_]() { return library->databases(); };
    setup.max_matches = limits_.max_matches;
    setup.max_definitions = limits_.max_definitions;
    setup.links = options_.links;
    return setup;
  }

  // Whether the address may connect (the ranges never change).
  bool allowed(const Address& address) const { return admission_.allowed(address); }

  void enroll(const std::shared_ptr<ServedConnection>& connection,
              std::optional<Admission::Place> place) override {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.insert(connection);
    if (place) by_place_[*place] = connection;
  }
  // Serving one session only: the server ends with it.
  void end_with_last_session() { end_when_empty_ = true; }
  void leave(const std::shared_ptr<ServedConnection>& connection) override;

  bool listen(std::string* error);
  void start();
  int finish() {
    {
      std::lock_guard<std::mutex> lock(threads_mutex_);
      for (const auto& loop : loops_) loop->usable = start_loop_thread(loop.get());
      // The first loop must run (a session on standard input is there);
      // the others serve only if they have a thread.
      if (!loops_.front()->usable) {
        log_message("cannot start a thread to serve sessions");
        std::_Exit(1);
      }
    }
    // The server's own loop; once it has ended, the session loops end as
    // soon as their work is done.
    std::thread server_thread([this]() {
      io_.run();
      std::lock_guard<std::mutex> lock(threads_mutex_);
      for (const auto& loop : loops_) loop->open.reset();
      server_ended_ = true;
      threads_changed_.notify_all();
    });
    {
      // Until every thread is out of the loops but those held by reads.
      std::unique_lock<std::mutex> lock(threads_mutex_);
      threads_changed_.wait(lock, [this]() { return server_ended_ && running_ == held_; });
      if (hard_stopped_.load() || held_ > 0) {
        // Searches may still be reading (a file whose reads hang): the
        // process ends now, without waiting for them.
        std::_Exit(0);
      }
    }
    server_thread.join();
    for (std::thread& thread : io_threads_) thread.join();
    signals_.finish();
    web_lookups_.join();
    web_scans_.join();
    return 0;
  }

 private:
  // A thread more for a session loop; called with threads_mutex_ held. A
  // thread leaves the loop when the loop ends (out of work, or stopped),
  // or, between two handlers, when it is one too many now that a held
  // thread is back.
  bool start_loop_thread(SessionLoop* loop) {
    ++running_;
    try {
      io_threads_.emplace_back([this, loop]() {
        this_thread_loop = loop;
        for (;;) {
          int spare = loop->spare.load(std::memory_order_relaxed);
          while (spare > 0 && !loop->spare.compare_exchange_weak(spare, spare - 1)) {
          }
          if (spare > 0 || loop->io.run_one() == 0) break;
        }
        std::lock_guard<std::mutex> lock(threads_mutex_);
        --running_;
        threads_changed_.notify_all();
      });
    } catch (const std::system_error&) {
      --running_;  // the loop goes on with the threads it has
      return false;
    }
    return true;
  }
  // A look-up holds a thread of the loop (true), or is back (false).
  void on_held(SessionLoop* loop, bool held) {
    std::lock_guard<std::mutex> lock(threads_mutex_);
    if (held) {
      ++held_;
      if (start_loop_thread(loop)) ++loop->replacing;
    } else {
      --held_;
      if (loop->replacing > 0) {
        --loop->replacing;
        loop->spare.fetch_add(1);
      }
    }
    threads_changed_.notify_all();
  }
  // Every loop stops now, whatever its threads are doing.
  void stop_loops() {
    io_.stop();
    for (const auto& loop : loops_) loop->io.stop();
  }
  // The next session loop in turn that has a thread.
  SessionLoop& next_loop() {
    for (;;) {
      SessionLoop& loop = *loops_[next_loop_++ % loops_.size()];
      if (loop.usable) return loop;
    }
  }

  void accept(std::size_t index);
  void on_accept(std::size_t index, SessionLoop& loop, const error_code& error,
                 asio::ip::tcp::socket socket);
  void stop();

  const ServerOptions& options_;
  DictionaryLibrary* library_;
  ServerLimits limits_;
  std::string host_;
  HttpSetup http_setup_;
  WebHosts web_hosts_;  // set by listen()
  std::mutex mutex_;  // over admission_'s counts, connections_ and stopping_
  Admission admission_;
  asio::io_context io_;   // the server's own loop
  // Keeps the server's loop going until it stops and its last connection
  // has gone.
  std::optional<WorkGuard> open_{asio::make_work_guard(io_)};
  Strand server_strand_;  // accepting, stopping, the acceptors and their timers
  std::vector<std::unique_ptr<SessionLoop>> loops_;
  std::size_t next_loop_ = 0;  // on the server's strand
  SignalWaiter signals_;  // before the pools: their threads inherit the mask
  Reloader reloader_{options_, library_};
  asio::thread_pool web_lookups_{kWebLookupThreads};
  asio::thread_pool web_scans_{kWebScanThreads};
  asio::steady_timer hard_stop_;
  std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
  std::vector<bool> web_;  // per acceptor: the web side's
  std::vector<std::unique_ptr<asio::steady_timer>> retry_timers_;
  std::set<std::shared_ptr<ServedConnection>> connections_;
  // The connections that hold places, for the one whose place another takes.
  std::map<Admission::Place, std::weak_ptr<ServedConnection>> by_place_;
  std::atomic<std::uint64_t> sessions_{0};
  bool stopping_ = false;        // under mutex_
  std::atomic<bool> hard_stopped_{false};
  bool end_when_empty_ = false;  // set before the loop runs
  // The session loops' threads: those in a loop, and of them those held
  // by a look-up (on_held); all under threads_mutex_.
  std::mutex threads_mutex_;
  std::condition_variable threads_changed_;
  std::vector<std::thread> io_threads_;
  unsigned running_ = 0;
  unsigned held_ = 0;
  bool server_ended_ = false;  // the server's own loop has ended
};

void Server::leave(const std::shared_ptr<ServedConnection>& connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
  if (connections_.empty() && (stopping_ || end_when_empty_)) {
    // After stop() (whose hard stop this cancels, even one it has yet to
    // arm) on the server's strand.
    asio::post(server_strand_, [this]() {
      hard_stop_.cancel();
      error_code ignored;
      for (const auto& acceptor : acceptors_) acceptor->close(ignored);
      open_.reset();
      // Nothing else keeps a session loop going now but a look-up still
      // held by a read: that one is not waited for.
      std::lock_guard<std::mutex> lock(threads_mutex_);
      if (held_ > 0) stop_loops();
    });
  }
}

Endpoint endpoint_of(const asio::ip::tcp::endpoint& endpoint) {
  Endpoint e;
  const asio::ip::address address = endpoint.address();
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    e.address = address_from_bytes(bytes.data(), bytes.size());
  } else {
    const auto bytes = address.to_v6().to_bytes();
    e.address = address_from_bytes(bytes.data(), bytes.size());
    e.address.v4 = false;  // shown as the IPv6 socket it is
  }
  e.port = endpoint.port();
  return e;
}

Address peer_address(const asio::ip::tcp::endpoint& endpoint) {
  const asio::ip::address address = endpoint.address();
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    return address_from_bytes(bytes.data(), bytes.size());
  }
  const auto bytes = address.to_v6().to_bytes();
  return address_from_bytes(bytes.data(), bytes.size());
}

// Opens a listening socket on the endpoint; false with *code when it cannot.
std::unique_ptr<asio::ip::tcp::acceptor> open_acceptor(asio::io_context& io,
                                                       const asio::ip::address& address,
                                                       std::uint16_t port, error_code* code) {
  const asio::ip::tcp::endpoint where(address, port);
  auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(io);
  acceptor->open(where.protocol(), *code);
  if (!*code) acceptor->set_option(asio::socket_base::reuse_address(true), *code);
  // An IPv6 socket takes IPv6 only: IPv4 has sockets of its own.
  if (!*code && address.is_v6()) acceptor->set_option(asio::ip::v6_only(true), *code);
  if (!*code) acceptor->bind(where, *code);
  if (!*code) acceptor->listen(asio::socket_base::max_listen_connections, *code);
  return acceptor;
}

bool Server::listen(std::string* error) {
  std::vector<HandedSocket> handed;
  if (!take_handed_sockets(&handed, error)) return false;
  error_code code;
  for (const HandedSocket& socket : handed) {
    const int fd = socket.fd;
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size);
    auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(io_);
    const auto protocol = storage.ss_family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
    acceptor->assign(protocol, fd, code);
    if (code) {
      *error = "cannot use descriptor " + std::to_string(fd) + ": " + code.message();
      return false;
    }
    acceptors_.push_back(std::move(acceptor));
    web_.push_back(socket.name == "http");
  }
  if (handed.empty()) {
    const bool defaults = options_.listen.empty();
    std::vector<Endpoint> endpoints = defaults ? default_endpoints() : options_.listen;
    const std::size_t dict_count = endpoints.size();
    endpoints.insert(endpoints.end(), options_.http.begin(), options_.http.end());
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
      const Endpoint& endpoint = endpoints[i];
      const std::string text = endpoint_text(endpoint);
      asio::ip::address address = asio::ip::make_address(address_text(endpoint.address), code);
      std::unique_ptr<asio::ip::tcp::acceptor> acceptor;
      if (!code) acceptor = open_acceptor(io_, address, endpoint.port, &code);
      // A system without IPv6 serves the default IPv4 address alone, and
      // a name's other addresses.
      if (code && ((defaults && i < dict_count) || endpoint.from_name) && address.is_v6() &&
          (code == asio::error::address_family_not_supported ||
           code == boost::system::errc::address_not_available)) {
        log_message("not listening on " + text + ": " + code.message());
        continue;
      }
      if (code) {
        *error = "cannot listen on " + text + ": " + code.message();
        return false;
      }
      acceptors_.push_back(std::move(acceptor));
      web_.push_back(i >= dict_count);
    }
  }
  web_hosts_.names = options_.http_hosts;
  for (std::size_t i = 0; i < acceptors_.size(); ++i) {
    const asio::ip::tcp::endpoint where = acceptors_[i]->local_endpoint(code);
    const std::string local = endpoint_text(endpoint_of(where));
    log_message("listening on " + (web_[i] ? "http://" + local + "/" : local));
    // A socket on every address names none of them: the address each
    // connection came to is its own then.
    if (web_[i] && !where.address().is_unspecified()) {
      web_hosts_.addresses.push_back(peer_address(where));
    }
  }
  return true;
}

void Server::start() {
  signals_.start([this](int signal) {
    if (signal == SIGHUP) {
      log_message("SIGHUP: reloading the dictionaries");
      reloader_.reload();
      return;
    }
    asio::post(server_strand_, [this]() { stop(); });
    // Should no thread of the loop be free to stop the server (every one
    // held by a read that hangs, and none to be had in their place), the
    // process ends a moment after the hard stop all the same.
    static std::once_flag armed;
    std::call_once(armed, [seconds = limits_.shutdown_seconds]() {
      std::thread([seconds]() {
        std::this_thread::sleep_for(std::chrono::seconds(seconds + 2));
        log_message("the server did not stop in time: ending now");
        std::_Exit(0);
      }).detach();
    });
  });
  for (std::size_t i = 0; i < acceptors_.size(); ++i) {
    retry_timers_.push_back(std::make_unique<asio::steady_timer>(server_strand_));
  }
  asio::dispatch(server_strand_, [this]() {
    for (std::size_t i = 0; i < acceptors_.size(); ++i) accept(i);
  });
}

void Server::accept(std::size_t index) {
  // The accepted socket is on the next session loop, where its connection
  // gets a strand of its own.
  SessionLoop& loop = next_loop();
  acceptors_[index]->async_accept(
      loop.io, asio::bind_executor(server_strand_, [this, index, &loop](
                                                       const error_code& error,
                                                       asio::ip::tcp::socket socket) {
        on_accept(index, loop, error, std::move(socket));
      }));
}

void Server::on_accept(std::size_t index, SessionLoop& loop, const error_code& error,
                       asio::ip::tcp::socket socket) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
  }
  if (error) {
    if (error == asio::error::operation_aborted) return;
    log_message("accept: " + error.message());
    retry_timers_[index]->expires_after(kAcceptRetry);
    retry_timers_[index]->async_wait([this, index](const error_code& waited) {
      if (waited) return;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!stopping_) accept(index);
    });
    return;
  }
  accept(index);
  error_code code;
  const asio::ip::tcp::endpoint remote = socket.remote_endpoint(code);
  if (code) return;  // gone already
  const Address peer = peer_address(remote);
  Strand strand = asio::make_strand(loop.io);
  const bool allowed = admission_.allowed(peer);
  Admission::Admitted admitted;
  std::shared_ptr<ServedConnection> displaced;
  if (allowed) {
    std::lock_guard<std::mutex> lock(mutex_);
    admitted = admission_.admit(peer);
    if (admitted.displaced) {
      auto found = by_place_.find(*admitted.displaced);
      if (found != by_place_.end()) {
        displaced = found->second.lock();
        by_place_.erase(found);
      }
    }
  }
  if (displaced) {
    // It has yet to complete a request: it goes, so that this one is served.
    asio::dispatch(displaced->strand(), [displaced]() { displaced->displace(); });
  }
  const bool admitted_here = admitted.place.has_value();
  if (web_[index]) {
    start_http_connection(this, std::move(socket), strand,
                          !allowed ? 403 : !admitted_here ? 503 : 0, admitted.place);
    return;
  }
  start_dict_connection(this, std::move(socket), strand,
                        !allowed         ? "530 access denied\r\n"
                        : !admitted_here ? "420 server temporarily unavailable\r\n"
                                         : "",
                        admitted.place);
}

void Server::stop() {
  std::set<std::shared_ptr<ServedConnection>> open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    open = connections_;
  }
  error_code ignored;
  for (const auto& acceptor : acceptors_) acceptor->close(ignored);
  for (const auto& timer : retry_timers_) timer->cancel();
  if (open.empty()) {
    open_.reset();
    return;
  }
  for (const auto& connection : open) {
    asio::dispatch(connection->strand(), [connection]() { connection->shut_down(); });
  }
  hard_stop_.expires_after(std::chrono::seconds(limits_.shutdown_seconds));
  hard_stop_.async_wait([this](const error_code& error) {
    if (error) return;
    log_message("answers still under way at the deadline: closing");
    // The process ends as soon as the loop's threads are out of it
    // (finish()), which closes every connection's socket; the connections
    // themselves are left alone, as each belongs to its own strand.
    library_->abandon();  // searches under way return at once
    hard_stopped_.store(true);
    stop_loops();
  });
}

}  // namespace

ServerLimits limits_from(const ServerOptions& options) {
  ServerLimits limits;
  limits.max_connections = options.max_connections;
  limits.max_per_address = options.max_per_address;
  limits.idle_seconds = options.idle_timeout_seconds;
  limits.first_request_seconds = options.first_request_seconds;
  limits.write_seconds = options.write_timeout_seconds;
  return limits;
}

int serve_network(const ServerOptions& options, DictionaryLibrary* library) {
  Server server(options, library);
  std::string error;
  if (!server.listen(&error)) {
    log_message(error);
    return 1;
  }
  server.start();
  return server.finish();
}

int serve_stdio(const ServerOptions& options, DictionaryLibrary* library) {
  Server server(options, library);
  error_code code;
  Strand strand = asio::make_strand(server.stdio_loop());
  const int in = ::dup(STDIN_FILENO);
  const int out = ::dup(STDOUT_FILENO);
  asio::posix::stream_descriptor input(server.stdio_loop());
  asio::posix::stream_descriptor output(server.stdio_loop());
  if (in >= 0) input.assign(in, code);
  if (!code && out >= 0) output.assign(out, code);
  if (in < 0 || out < 0 || code) {
    log_message("--stdio: standard input and output cannot be used: " +
                (code ? code.message() : std::string("no descriptor")));
    return 1;
  }
  // Standard output is the session's now: nothing else may write to it.
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  server.end_with_last_session();
  // The peer of standard input is let in as any client would be: one on
  // a network socket must be in the allowed ranges; a local one always is.
  Peer peer;
  const bool told = peer_of_descriptor(in, &peer);
  const bool allowed = told && (!peer || server.allowed(*peer));
  start_stdio_connection(&server, std::move(input), std::move(output), strand, allowed);
  server.start();
  return server.finish();
}

}  // namespace navu::dictd
