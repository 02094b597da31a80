// SPDX-License-Identifier: MIT
#include "dictd/dict_connection.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace navu::dictd {
namespace {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

using Handler = std::function<void(const error_code&, std::size_t)>;

constexpr std::size_t kReadChunk = 4096;
// After a session ends, what the client still sends is read and dropped
// for this long, so that closing with unread input (which resets the
// connection) cannot destroy the last answer before the client reads it.
constexpr auto kLingerTime = std::chrono::seconds(1);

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
    error_code ignored;
    socket_.cancel(ignored);
  }
  void finish_sending() override {
    error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }
  void close() override {
    error_code ignored;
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
    error_code ignored;
    in_.cancel(ignored);
  }
  void finish_sending() override {
    error_code ignored;
    out_.close(ignored);
  }
  void close() override {
    error_code ignored;
    in_.close(ignored);
    out_.close(ignored);
  }
  bool lingers() const override { return false; }

 private:
  asio::posix::stream_descriptor in_;
  asio::posix::stream_descriptor out_;
  Strand strand_;
};

// One client: its transport, its session, and the state of what is under
// way (reading, searching or writing; never two at once).
class Connection final : public ServedConnection,
                         public std::enable_shared_from_this<Connection> {
 public:
  Connection(ConnectionHost* host, Strand strand, std::unique_ptr<Transport> transport)
      : host_(host),
        strand_(strand),
        transport_(std::move(transport)),
        session_(host->session_setup()),
        timer_(strand) {}

  // A client that may not connect, or one too many: one line, then close.
  void refuse(std::string line) {
    refused_ = true;
    out_ = std::move(line);
    write();
  }

  void serve(std::optional<Admission::Place> counted) {
    counted_ = counted;
    if (!session_.usable()) {
      refuse("420 server temporarily unavailable\r\n");
      return;
    }
    session_.greet(&out_);
    write();
  }

  const Strand& strand() const override { return strand_; }

  // The server goes down: a session waiting for a command gets 421 now;
  // one that is answering gets it after the answer.
  void shut_down() override {
    stopping_ = true;
    if (state_ == State::kReading) transport_->cancel_read();
  }

  void displace() override {
    if (state_ == State::kClosed || refused_) return;
    counted_.reset();  // the place is another's now
    displaced_ = true;
    if (state_ == State::kReading) transport_->cancel_read();
  }

  // Stops at once (the hard stop, or the end of the process).
  void close() override {
    if (state_ == State::kClosed) return;
    state_ = State::kClosed;
    timer_.cancel();
    transport_->close();
    if (counted_) host_->release(*counted_);
    counted_.reset();
    host_->leave(shared_from_this());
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
    if (displaced_) {
      refuse("420 server temporarily unavailable\r\n");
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
                       std::chrono::seconds(host_->limits().idle_seconds);
      if (!settled_) {
        line_deadline_ = std::min(line_deadline_, accepted_ + std::chrono::seconds(
                                                                  host_->limits().first_request_seconds));
      }
    }
    arm_timer(line_deadline_ - std::chrono::steady_clock::now());
    auto self = shared_from_this();
    transport_->read(asio::buffer(chunk_), [self](const error_code& error, std::size_t size) {
      self->on_read(error, size);
    });
  }

  void on_read(const error_code& error, std::size_t size) {
    if (state_ != State::kReading) return;
    state_ = State::kIdle;
    timer_.cancel();
    if (error == asio::error::operation_aborted && displaced_) {
      after_output();
      return;
    }
    if (error == asio::error::operation_aborted && stopping_) {
      advance();
      return;
    }
    if (error) {
      close();  // the client went, or the idle timer closed the session
      return;
    }
    session_.receive(std::string_view(chunk_.data(), size));
    if (session_.has_command()) {
      awaiting_line_ = false;
      settle();
    }
    advance();
  }

  // A whole command line came: the place can no longer be taken.
  void settle() {
    if (settled_) return;
    settled_ = true;
    if (counted_) host_->settle(*counted_);
  }

  void search() {
    state_ = State::kSearching;
    auto self = shared_from_this();
    const auto loop = strand_.get_inner_executor();
    // The work guard keeps the session loop alive until the answer is back.
    auto work = asio::make_work_guard(loop);
    // A look-up is carried out on this thread of the session loop, apart
    // from the strand (so that a read that hangs does not hold the answer
    // its deadline brings); a full-text scan on the library's own threads.
    // The answer comes back to the strand: at once on this thread when it
    // was found here, through the loop from any other.
    DictionaryLibrary* library = host_->library();
    auto done = [self, work](Answer answer) mutable {
      // The connection goes back to its strand whole: no reference stays
      // on the library's thread, so it is never destroyed there. Nothing
      // of the session loop's may outlive the work guard on this thread
      // either: once it is reset, the loop may end and take its services
      // along.
      {
        const Strand strand = self->strand_;
        asio::dispatch(strand, [self = std::move(self), answer = std::move(answer)]() {
          self->on_answer(answer);
        });
      }
      work.reset();
    };
    // Deferred: on this thread once the strand's handler has returned.
    asio::defer(loop, [library, request = session_.request(), done]() mutable {
      library->answer_here(request, std::move(done));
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
    arm_timer(std::chrono::seconds(host_->limits().write_seconds));
    auto self = shared_from_this();
    transport_->write(asio::buffer(writing_), [self](const error_code& error, std::size_t) {
      self->on_written(error);
    });
  }

  void on_written(const error_code& error) {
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
    if (counted_) host_->release(*counted_);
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
    transport_->read(asio::buffer(chunk_), [self](const error_code& error, std::size_t) {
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
    timer_.async_wait([self, armed_in, armed](const error_code& error) {
      if (error || self->state_ != armed_in || self->timer_arms_ != armed) return;
      self->close();
    });
  }

  ConnectionHost* host_;
  Strand strand_;
  std::unique_ptr<Transport> transport_;
  Session session_;
  asio::steady_timer timer_;
  std::array<char, kReadChunk> chunk_{};
  std::string out_;      // answers not yet handed to the transport
  std::string writing_;  // the bytes of the write under way
  State state_ = State::kIdle;
  SessionStep step_ = SessionStep::kNeedInput;
  std::optional<Admission::Place> counted_;  // the place counted against the limits
  const std::chrono::steady_clock::time_point accepted_ = std::chrono::steady_clock::now();
  bool settled_ = false;            // a whole command line has come
  bool awaiting_line_ = false;      // reading towards a line, under line_deadline_
  std::chrono::steady_clock::time_point line_deadline_;
  std::uint64_t timer_arms_ = 0;
  bool refused_ = false;
  bool stopping_ = false;
  bool displaced_ = false;  // another client took its place
};

}  // namespace

void start_dict_connection(ConnectionHost* host, asio::ip::tcp::socket socket, Strand strand,
                           std::string refusal, std::optional<Admission::Place> counted) {
  auto connection = std::make_shared<Connection>(
      host, strand, std::make_unique<SocketTransport>(std::move(socket), strand));
  host->enroll(connection, counted);
  asio::dispatch(strand, [connection, refusal = std::move(refusal), counted]() mutable {
    if (refusal.empty()) {
      connection->serve(counted);
    } else {
      connection->refuse(std::move(refusal));
    }
  });
}

void start_stdio_connection(ConnectionHost* host, asio::posix::stream_descriptor in,
                            asio::posix::stream_descriptor out, Strand strand, bool allowed) {
  auto connection = std::make_shared<Connection>(
      host, strand, std::make_unique<StdioTransport>(std::move(in), std::move(out), strand));
  host->enroll(connection, std::nullopt);
  asio::dispatch(strand, [connection, allowed]() {
    if (allowed) {
      connection->serve(std::nullopt);
    } else {
      connection->refuse("530 access denied\r\n");
    }
  });
}

}  // namespace navu::dictd
