#include "dictd/server.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include <asio.hpp>

#include "dictd/admission.h"
#include "dictd/log.h"
#include "dictd/session.h"
#include "dictd/socket_activation.h"

namespace navu::dictd {
namespace {

using Handler = std::function<void(const std::error_code&, std::size_t)>;
using Strand = asio::strand<asio::io_context::executor_type>;

constexpr std::size_t kReadChunk = 4096;
// After a session ends, what the client still sends is read and dropped
// for this long, so that closing with unread input (which resets the
// connection) cannot destroy the last answer before the client reads it.
constexpr auto kLingerTime = std::chrono::seconds(1);
// After a failed accept (no descriptors left, say), the next try waits.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// How bytes reach the client and come back: a TCP socket, or standard
// input and output. Handlers run on the connection's strand.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void read(asio::mutable_buffer buffer, Handler handler) = 0;
  virtual void write(asio::const_buffer buffer, Handler handler) = 0;
  virtual void cancel_read() = 0;
  // Nothing more will be sent: the client sees the end of the stream.
  virtual void finish_sending() = 0;
  virtual void close() = 0;
  // Whether input should be drained before closing (see kLingerTime).
  virtual bool lingers() const = 0;
};

class SocketTransport final : public Transport {
 public:
  SocketTransport(asio::ip::tcp::socket socket, Strand strand)
      : socket_(std::move(socket)), strand_(strand) {}
  void read(asio::mutable_buffer buffer, Handler handler) override {
    socket_.async_read_some(buffer, asio::bind_executor(strand_, std::move(handler)));
  }
  void write(asio::const_buffer buffer, Handler handler) override {
    asio::async_write(socket_, buffer, asio::bind_executor(strand_, std::move(handler)));
  }
  void cancel_read() override {
    std::error_code ignored;
    socket_.cancel(ignored);
  }
  void finish_sending() override {
    std::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }
  void close() override {
    std::error_code ignored;
    socket_.close(ignored);
  }
  bool lingers() const override { return true; }

 private:
  asio::ip::tcp::socket socket_;
  Strand strand_;
};

class StdioTransport final : public Transport {
 public:
  StdioTransport(asio::posix::stream_descriptor in, asio::posix::stream_descriptor out,
                 Strand strand)
      : in_(std::move(in)), out_(std::move(out)), strand_(strand) {}
  void read(asio::mutable_buffer buffer, Handler handler) override {
    in_.async_read_some(buffer, asio::bind_executor(strand_, std::move(handler)));
  }
  void write(asio::const_buffer buffer, Handler handler) override {
    asio::async_write(out_, buffer, asio::bind_executor(strand_, std::move(handler)));
  }
  void cancel_read() override {
    std::error_code ignored;
    in_.cancel(ignored);
  }
  void finish_sending() override {
    std::error_code ignored;
    out_.close(ignored);
  }
  void close() override {
    std::error_code ignored;
    in_.close(ignored);
    out_.close(ignored);
  }
  bool lingers() const override { return false; }

 private:
  asio::posix::stream_descriptor in_;
  asio::posix::stream_descriptor out_;
  Strand strand_;
};

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

class Connection;

// SIGTERM and SIGINT are blocked in every thread of the server and taken
// by one thread of their own with sigwait(), which hands them to the I/O
// thread: no handler runs at an arbitrary point, and no signal can be left
// pending in a thread that never looks at it.
class SignalWaiter {
 public:
  // Blocks the signals in this thread (before any other thread starts, so
  // that all of them inherit the mask).
  SignalWaiter() {
    ::sigemptyset(&set_);
    ::sigaddset(&set_, SIGTERM);
    ::sigaddset(&set_, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  ~SignalWaiter() { finish(); }

  // Calls on_signal (on the waiting thread) for every signal that comes.
  void start(std::function<void()> on_signal) {
    thread_ = std::thread([this, on_signal = std::move(on_signal)]() {
      int signal = 0;
      while (::sigwait(&set_, &signal) == 0) {
        if (finished_.load()) return;
        on_signal();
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

// What the connections share: the library, the limits, and the
// bookkeeping of who is connected.
class Server {
 public:
  Server(const ServerOptions& options, DictionaryLibrary* library)
      : options_(options),
        library_(library),
        limits_(limits_from(options)),
        host_(host_name()),
        admission_(options.allow.empty() ? loopback_ranges() : options.allow,
                   limits_.max_connections, limits_.max_per_address),
        hard_stop_(io_) {
    for (const DatabaseFile& database : library->databases()) names_.push_back(database.name);
  }

  asio::io_context& io() { return io_; }
  DictionaryLibrary* library() { return library_; }
  const ServerLimits& limits() const { return limits_; }
  bool stopping() const { return stopping_; }

  SessionSetup session_setup() {
    SessionSetup setup;
    setup.host = host_;
    // <session.pid.time@host>, appended piece by piece (a chain of "+"
    // trips a false -Wrestrict in GCC 12 at -O3).
    std::string& id = setup.message_id;
    id = "<";
    id.append(std::to_string(++sessions_)).append(".").append(std::to_string(::getpid()));
    id.append(".").append(std::to_string(std::time(nullptr))).append("@").append(host_);
    id.append(">");
    setup.databases = names_;
    setup.max_matches = limits_.max_matches;
    setup.max_definitions = limits_.max_definitions;
    return setup;
  }

  Admission& admission() { return admission_; }

  void enroll(const std::shared_ptr<Connection>& connection) { connections_.insert(connection); }
  // Serving one session only: the server ends with it.
  void end_with_last_session() { end_when_empty_ = true; }
  void leave(const std::shared_ptr<Connection>& connection);

  bool listen(std::string* error);
  void start();
  int finish() {
    io_.run();
    if (hard_stopped_) {
      // Searches may still be reading (a file whose reads hang): the
      // process ends now, without waiting for them.
      std::_Exit(0);
    }
    signals_.finish();
    return 0;
  }

 private:
  void accept(std::size_t index);
  void on_accept(std::size_t index, const std::error_code& error, asio::ip::tcp::socket socket);
  void stop();

  const ServerOptions& options_;
  DictionaryLibrary* library_;
  ServerLimits limits_;
  std::string host_;
  std::vector<std::string> names_;
  Admission admission_;
  asio::io_context io_;
  SignalWaiter signals_;
  asio::steady_timer hard_stop_;
  std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
  std::vector<std::unique_ptr<asio::steady_timer>> retry_timers_;
  std::set<std::shared_ptr<Connection>> connections_;
  std::uint64_t sessions_ = 0;
  bool stopping_ = false;
  bool hard_stopped_ = false;
  bool end_when_empty_ = false;
};

// One client: its transport, its session, and the state of what is under
// way (reading, searching or writing; never two at once).
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server* server, Strand strand, std::unique_ptr<Transport> transport)
      : server_(server),
        strand_(strand),
        transport_(std::move(transport)),
        session_(server->session_setup()),
        timer_(strand) {}

  // A client that may not connect, or one too many: one line, then close.
  void refuse(std::string line) {
    refused_ = true;
    out_ = std::move(line);
    write();
  }

  void serve(std::optional<Address> counted) {
    counted_ = counted;
    if (!session_.usable()) {
      refuse("420 server temporarily unavailable\r\n");
      return;
    }
    session_.greet(&out_);
    write();
  }

  const Strand& strand() const { return strand_; }

  // The server goes down: a session waiting for a command gets 421 now;
  // one that is answering gets it after the answer.
  void shut_down() {
    stopping_ = true;
    if (state_ == State::kReading) transport_->cancel_read();
  }

  // Stops at once (the hard stop, or the end of the process).
  void close() {
    if (state_ == State::kClosed) return;
    state_ = State::kClosed;
    std::error_code ignored;
    timer_.cancel();
    transport_->close();
    if (counted_) server_->admission().release(*counted_);
    counted_.reset();
    server_->leave(shared_from_this());
  }

 private:
  enum class State { kIdle, kReading, kSearching, kWriting, kLingering, kClosed };

  void advance() {
    if (state_ == State::kClosed) return;
    if (stopping_ && !session_.closed()) {
      session_.shut_down(&out_);
    } else if (!session_.closed()) {
      step_ = session_.step(&out_);
    }
    if (!out_.empty()) {
      write();
      return;
    }
    after_output();
  }

  void after_output() {
    if (state_ == State::kClosed) return;
    state_ = State::kIdle;
    if (refused_ || session_.closed()) {
      finish();
      return;
    }
    if (stopping_) {
      advance();  // 421 instead of the next command
      return;
    }
    if (step_ == SessionStep::kRequest) {
      search();
    } else {
      read();
    }
  }

  // Waits for the rest of a command line. The idle time counts from the
  // first wait after the last whole line (or the banner): bytes that do
  // not finish a line leave the deadline where it is, so a client cannot
  // hold its place by trickling them.
  void read() {
    state_ = State::kReading;
    if (!awaiting_line_) {
      awaiting_line_ = true;
      line_deadline_ = std::chrono::steady_clock::now() +
                       std::chrono::seconds(server_->limits().idle_seconds);
    }
    arm_timer(line_deadline_ - std::chrono::steady_clock::now());
    auto self = shared_from_this();
    transport_->read(asio::buffer(chunk_), [self](const std::error_code& error, std::size_t size) {
      self->on_read(error, size);
    });
  }

  void on_read(const std::error_code& error, std::size_t size) {
    if (state_ != State::kReading) return;
    state_ = State::kIdle;
    timer_.cancel();
    if (error == asio::error::operation_aborted && stopping_) {
      advance();
      return;
    }
    if (error) {
      close();  // the client went, or the idle timer closed the session
      return;
    }
    session_.receive(std::string_view(chunk_.data(), size));
    if (session_.has_command()) awaiting_line_ = false;
    advance();
  }

  void search() {
    state_ = State::kSearching;
    auto self = shared_from_this();
    // The work guard keeps the I/O loop alive until the answer is back.
    auto work = asio::make_work_guard(server_->io());
    // The library's threads carry it out (look-ups and full-text scans
    // apart), and the answer comes back here.
    server_->library()->submit(session_.request(), [self, work](Answer answer) mutable {
      // The connection goes back to its strand whole: no reference stays
      // on the library's thread, so it is never destroyed there. Nothing
      // of the I/O loop's may outlive the work guard on this thread either:
      // once it is reset, the loop may end and take its services along.
      {
        const Strand strand = self->strand_;
        asio::post(strand, [self = std::move(self), answer = std::move(answer)]() {
          self->on_answer(answer);
        });
      }
      work.reset();
    });
  }

  void on_answer(const Answer& answer) {
    if (state_ != State::kSearching) return;
    state_ = State::kIdle;
    session_.complete(answer, &out_);
    advance();
  }

  void write() {
    state_ = State::kWriting;
    writing_ = std::move(out_);
    out_.clear();
    arm_timer(std::chrono::seconds(server_->limits().write_seconds));
    auto self = shared_from_this();
    transport_->write(asio::buffer(writing_), [self](const std::error_code& error, std::size_t) {
      self->on_written(error);
    });
  }

  void on_written(const std::error_code& error) {
    if (state_ != State::kWriting) return;
    timer_.cancel();
    writing_.clear();
    if (error) {
      close();
      return;
    }
    after_output();
  }

  // Ends the session after its last answer: the client sees the end of
  // the stream, and its remaining input is dropped for a moment.
  void finish() {
    // The session is over: its place is free for the next client now, not
    // only when the socket closes.
    if (counted_) server_->admission().release(*counted_);
    counted_.reset();
    transport_->finish_sending();
    if (!transport_->lingers()) {
      close();
      return;
    }
    state_ = State::kLingering;
    arm_timer(kLingerTime);
    drain();
  }

  void drain() {
    auto self = shared_from_this();
    transport_->read(asio::buffer(chunk_), [self](const std::error_code& error, std::size_t) {
      if (self->state_ != State::kLingering) return;
      if (error) {
        self->close();
      } else {
        self->drain();
      }
    });
  }

  // The one timer: idle while reading, the write limit while writing, the
  // linger while draining. When it runs out the connection closes.
  // A wait that ran out just as its state ended (its handler already
  // queued when the timer was set anew) is told apart by its number.
  void arm_timer(std::chrono::steady_clock::duration after) {
    timer_.expires_after(after);
    auto self = shared_from_this();
    const State armed_in = state_;
    const std::uint64_t armed = ++timer_arms_;
    timer_.async_wait([self, armed_in, armed](const std::error_code& error) {
      if (error || self->state_ != armed_in || self->timer_arms_ != armed) return;
      self->close();
    });
  }

  Server* server_;
  Strand strand_;
  std::unique_ptr<Transport> transport_;
  Session session_;
  asio::steady_timer timer_;
  std::array<char, kReadChunk> chunk_{};
  std::string out_;      // answers not yet handed to the transport
  std::string writing_;  // the bytes of the write under way
  State state_ = State::kIdle;
  SessionStep step_ = SessionStep::kNeedInput;
  std::optional<Address> counted_;  // the address counted against the limits
  bool awaiting_line_ = false;      // reading towards a line, under line_deadline_
  std::chrono::steady_clock::time_point line_deadline_;
  std::uint64_t timer_arms_ = 0;
  bool refused_ = false;
  bool stopping_ = false;
};

void Server::leave(const std::shared_ptr<Connection>& connection) {
  connections_.erase(connection);
  if (connections_.empty() && (stopping_ || end_when_empty_)) {
    hard_stop_.cancel();
    // Nothing else keeps the I/O loop going once the acceptors are closed.
    std::error_code ignored;
    for (const auto& acceptor : acceptors_) acceptor->close(ignored);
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

bool Server::listen(std::string* error) {
  std::vector<int> handed;
  if (!take_handed_sockets(&handed, error)) return false;
  std::error_code code;
  for (int fd : handed) {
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
  }
  if (handed.empty()) {
    const std::vector<Endpoint> endpoints =
        options_.listen.empty() ? default_endpoints() : options_.listen;
    for (const Endpoint& endpoint : endpoints) {
      const std::string text = endpoint_text(endpoint);
      asio::ip::address address = asio::ip::make_address(address_text(endpoint.address), code);
      if (code) {
        *error = "cannot listen on " + text + ": " + code.message();
        return false;
      }
      const asio::ip::tcp::endpoint where(address, endpoint.port);
      auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(io_);
      acceptor->open(where.protocol(), code);
      if (!code) acceptor->set_option(asio::socket_base::reuse_address(true), code);
      // An IPv6 socket takes IPv6 only: IPv4 has sockets of its own.
      if (!code && address.is_v6()) acceptor->set_option(asio::ip::v6_only(true), code);
      if (!code) acceptor->bind(where, code);
      if (!code) acceptor->listen(asio::socket_base::max_listen_connections, code);
      if (code && options_.listen.empty() && address.is_v6() &&
          (code == asio::error::address_family_not_supported ||
           code == std::errc::address_not_available)) {
        // A system without IPv6 serves the default IPv4 address alone.
        log_message("not listening on " + text + ": " + code.message());
        continue;
      }
      if (code) {
        *error = "cannot listen on " + text + ": " + code.message();
        return false;
      }
      acceptors_.push_back(std::move(acceptor));
    }
  }
  for (const auto& acceptor : acceptors_) {
    Endpoint local = endpoint_of(acceptor->local_endpoint(code));
    log_message("listening on " + endpoint_text(local));
  }
  return true;
}

void Server::start() {
  signals_.start([this]() { asio::post(io_, [this]() { stop(); }); });
  for (std::size_t i = 0; i < acceptors_.size(); ++i) {
    retry_timers_.push_back(std::make_unique<asio::steady_timer>(io_));
    accept(i);
  }
}

void Server::accept(std::size_t index) {
  acceptors_[index]->async_accept(
      [this, index](const std::error_code& error, asio::ip::tcp::socket socket) {
        on_accept(index, error, std::move(socket));
      });
}

void Server::on_accept(std::size_t index, const std::error_code& error,
                       asio::ip::tcp::socket socket) {
  if (stopping_) return;
  if (error) {
    if (error == asio::error::operation_aborted) return;
    log_message("accept: " + error.message());
    retry_timers_[index]->expires_after(kAcceptRetry);
    retry_timers_[index]->async_wait([this, index](const std::error_code& waited) {
      if (!waited && !stopping_) accept(index);
    });
    return;
  }
  accept(index);
  std::error_code code;
  const asio::ip::tcp::endpoint remote = socket.remote_endpoint(code);
  if (code) return;  // gone already
  const Address peer = peer_address(remote);
  Strand strand = asio::make_strand(io_);
  auto connection = std::make_shared<Connection>(
      this, strand, std::make_unique<SocketTransport>(std::move(socket), strand));
  enroll(connection);
  asio::dispatch(strand, [this, connection, peer]() {
    if (!admission_.allowed(peer)) {
      connection->refuse("530 access denied\r\n");
    } else if (!admission_.admit(peer)) {
      connection->refuse("420 server temporarily unavailable\r\n");
    } else {
      connection->serve(peer);
    }
  });
}

void Server::stop() {
  if (stopping_) return;
  stopping_ = true;
  std::error_code ignored;
  for (const auto& acceptor : acceptors_) acceptor->close(ignored);
  for (const auto& timer : retry_timers_) timer->cancel();
  if (connections_.empty()) return;
  for (const auto& connection : connections_) {
    asio::dispatch(connection->strand(), [connection]() { connection->shut_down(); });
  }
  hard_stop_.expires_after(std::chrono::seconds(limits_.shutdown_seconds));
  hard_stop_.async_wait([this](const std::error_code& error) {
    if (error) return;
    log_message("answers still under way at the deadline: closing");
    // close() leaves the set: walk a copy.
    auto open = connections_;
    for (const auto& connection : open) connection->close();
    library_->abandon();  // searches under way return at once
    hard_stopped_ = true;
    io_.stop();
  });
}

}  // namespace

ServerLimits limits_from(const ServerOptions& options) {
  ServerLimits limits;
  limits.max_connections = options.max_connections;
  limits.max_per_address = options.max_per_address;
  limits.idle_seconds = options.idle_timeout_seconds;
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
  std::error_code code;
  Strand strand = asio::make_strand(server.io());
  const int in = ::dup(STDIN_FILENO);
  const int out = ::dup(STDOUT_FILENO);
  asio::posix::stream_descriptor input(server.io());
  asio::posix::stream_descriptor output(server.io());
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
  auto connection = std::make_shared<Connection>(
      &server, strand, std::make_unique<StdioTransport>(std::move(input), std::move(output), strand));
  server.enroll(connection);
  server.end_with_last_session();
  // The peer of standard input is let in as any client would be: one on
  // a network socket must be in the allowed ranges; a local one always is.
  Peer peer;
  const bool told = peer_of_descriptor(in, &peer);
  const bool allowed = told && (!peer || server.admission().allowed(*peer));
  asio::dispatch(strand, [connection, allowed]() {
    if (allowed) {
      connection->serve(std::nullopt);
    } else {
      connection->refuse("530 access denied\r\n");
    }
  });
  server.start();
  return server.finish();
}

}  // namespace navu::dictd
