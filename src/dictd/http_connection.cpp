// SPDX-License-Identifier: MIT
#include "dictd/http_connection.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>

#include "platform/version.h"

namespace navu::dictd {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using error_code = boost::system::error_code;

// A request may carry a small body (which GET and HEAD do not need).
constexpr std::size_t kLongestHttpBody = 8 * 1024;
// After the last answer, what the client still sends is read and dropped
// for this long, so that closing with unread input (which resets the
// connection) cannot destroy that answer before the client reads it.
constexpr auto kLingerTime = std::chrono::seconds(1);

class HttpConnection final : public ServedConnection,
                             public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(ConnectionHost* host, asio::ip::tcp::socket socket, Strand strand,
                 std::optional<Admission::Place> counted)
      : host_(host), stream_(std::move(socket)), strand_(strand), counted_(counted) {
    error_code code;
    const asio::ip::address local = stream_.socket().local_endpoint(code).address();
    if (!code && local.is_v4()) {
      const auto bytes = local.to_v4().to_bytes();
      local_ = address_from_bytes(bytes.data(), bytes.size());
    } else if (!code) {
      const auto bytes = local.to_v6().to_bytes();
      local_ = address_from_bytes(bytes.data(), bytes.size());
    }
  }

  // A refused client is answered without its request being read, so that request may still be
  // waiting in the socket when finish() starts to drain.
  void start(int refusal) {
    if (refusal == 0) {
      read();
      return;
    }
    HttpResponse response;
    response.status = refusal;
    response.content_type = "application/json; charset=utf-8";
    response.body = error_json(refusal, refusal == 403 ? "this address may not connect"
                                                       : "too many connections: try again later");
    respond(response, false, false);
  }

  // A connection that waits for a request has nothing to deliver and closes at once. In the other
  // states the answer in progress is still written: on_answer() turns keep-alive off, and read()
  // catches a stop that came during the write.
  void shut_down() override {
    stopping_ = true;
    if (state_ == State::kReading) close();
  }

  void displace() override {
    if (state_ != State::kReading) return;  // answering: it completed a request
    counted_.reset();  // the place is another's now
    displaced_ = true;
    error_code ignored;
    stream_.socket().cancel(ignored);  // the read ends, then the answer goes
  }

  void close() override {
    if (state_ == State::kClosed) return;
    // Set before the stream closes, so that the handlers of the cancelled operations find kClosed
    // and return.
    state_ = State::kClosed;
    stream_.close();
    release();
    host_->leave(shared_from_this());
  }

  const Strand& strand() const override { return strand_; }

 private:
  enum class State { kReading, kAnswering, kWriting, kLingering, kClosed };

  // Gives a counted place back once: finish() releases it before lingering, and the later close()
  // then finds counted_ empty.
  void release() {
    if (counted_) host_->release(*counted_);
    counted_.reset();
  }

  void read() {
    if (stopping_) {
      finish();
      return;
    }
    state_ = State::kReading;
    parser_.emplace();
    parser_->header_limit(kLongestHttpHead);
    parser_->body_limit(kLongestHttpBody);
    // One deadline for the whole of the next request's head, however its
    // bytes come; a shorter one for the first.
    const auto now = std::chrono::steady_clock::now();
    auto until = now + std::chrono::seconds(host_->limits().idle_seconds);
    if (!settled_) {
      until = std::min(until, accepted_ + std::chrono::seconds(host_->limits().first_request_seconds));
    }
    stream_.expires_after(until - now);
    auto self = shared_from_this();
    http::async_read_header(stream_, buffer_, *parser_,
                            asio::bind_executor(strand_, [self](const error_code& error,
                                                                std::size_t) {
                              self->on_header(error);
                            }));
  }

  // The request's head is in: one that cannot be answered is refused before
  // its body is read; the body, if it has one, is read next.
  void on_header(const error_code& error) {
    if (state_ != State::kReading) return;
    if (displaced_) {
      refuse(503, "too many connections: try again later");
      return;
    }
    if (error) {
      on_read(error);
      return;
    }
    if (!settled_) {
      settled_ = true;
      if (counted_) host_->settle(*counted_);
    }
    const auto& head = parser_->get();
    if (head.count(http::field::transfer_encoding) != 0) {
      refuse(501, "a request body with a Transfer-Encoding is not served");
      return;
    }
    const auto hosts = head.equal_range(http::field::host);
    if (std::distance(hosts.first, hosts.second) != 1) {
      refuse(400, "a request names its host in one Host field");
      return;
    }
    const std::string_view host(hosts.first->value().data(), hosts.first->value().size());
    switch (judge_host(host, host_->web_hosts(), local_)) {
      case HostVerdict::kOurs:
        break;
      case HostVerdict::kMalformed:
        refuse(400, "the Host field names no host");
        return;
      case HostVerdict::kForeign:
        refuse(421, "this server does not answer for that host (see --http-host)");
        return;
    }
    if (parser_->is_done()) {
      on_read(error);
      return;
    }
    auto self = shared_from_this();
    http::async_read(stream_, buffer_, *parser_,
                     asio::bind_executor(strand_, [self](const error_code& error, std::size_t) {
                       self->on_read(error);
                     }));
  }

  void on_read(const error_code& error) {
    if (state_ != State::kReading) return;
    if (error == http::error::header_limit) {
      refuse(431, "the request line and headers are longer than 8 KiB");
      return;
    }
    if (error == http::error::body_limit) {
      refuse(413, "the request body is too long");
      return;
    }
    // bad_target serves here just to name the HTTP error category. end_of_stream and
    // partial_message belong to it too, but they mean that the client stopped sending, so they
    // fall through to the plain close below.
    if (error && error.category() == http::make_error_code(http::error::bad_target).category() &&
        error != http::error::end_of_stream && error != http::error::partial_message) {
      refuse(400, "the request cannot be read as HTTP");
      return;
    }
    if (error) {
      close();  // the client went, or the idle time ran out
      return;
    }
    request_ = parser_->release();
    state_ = State::kAnswering;
    // No deadline runs while the pool works; respond() sets a new one for the write.
    stream_.expires_never();
    auto self = shared_from_this();
    // With the read done, the event loop may have nothing else pending; the guard keeps it running
    // until the answer has been posted back.
    auto work = asio::make_work_guard(strand_.get_inner_executor());
    // The job takes its own copies of method and target, so the pool thread does not touch
    // request_, which belongs to the strand.
    std::string target(request_.target());
    const bool scans = http_request_scans(target);
    asio::post(host_->web_pool(scans), [self, work, method = std::string(request_.method_string()),
                                        target = std::move(target)]() mutable {
      HttpResponse response =
          answer_http(self->host_->http_setup(), self->host_->library(), method, target);
      // Nothing of the session loop's may outlive the work guard on this
      // thread: once it is reset, the loop may end and take its services
      // along.
      {
        // Copied because the handler takes self along: the loop could run it and destroy the
        // connection while post() still used a reference to strand_.
        const Strand strand = self->strand_;
        asio::post(strand, [self = std::move(self), response = std::move(response)]() {
          self->on_answer(response);
        });
      }
      work.reset();
    });
  }

  void on_answer(const HttpResponse& response) {
    if (state_ != State::kAnswering) return;
    respond(response, request_.keep_alive() && !stopping_,
            request_.method() == http::verb::head);
  }

  // A request that cannot be answered: its status, then the end.
  void refuse(int status, std::string_view message) {
    HttpResponse response;
    response.status = status;
    response.content_type = "application/json; charset=utf-8";
    response.body = error_json(status, message);
    respond(response, false, false);
  }

  // Builds the answer in response_, a member because async_write() needs it alive until
  // on_written(). The answer's own headers are set after the fixed ones and replace those of the
  // same name.
  void respond(const HttpResponse& answer, bool keep_alive, bool head) {
    response_ = {};
    response_.version(11);
    response_.result(static_cast<unsigned>(answer.status));
    response_.set(http::field::server, std::string("navu-dictd/") + kVersion);
    response_.set(http::field::content_type, answer.content_type);
    response_.set("X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : answer.headers) response_.set(name, value);
    response_.keep_alive(keep_alive);
    // A HEAD answer carries no body but still announces its length: a 500-byte answer gives
    // Content-Length 500 and nothing after the headers.
    if (!head) response_.body() = answer.body;
    response_.content_length(answer.body.size());
    state_ = State::kWriting;
    stream_.expires_after(std::chrono::seconds(host_->limits().write_seconds));
    auto self = shared_from_this();
    http::async_write(stream_, response_,
                      asio::bind_executor(strand_, [self, keep_alive](const error_code& error,
                                                                      std::size_t) {
                        self->on_written(error, keep_alive);
                      }));
  }

  void on_written(const error_code& error, bool keep_alive) {
    if (state_ != State::kWriting) return;
    if (error) {
      close();
      return;
    }
    if (!keep_alive) {
      finish();
      return;
    }
    read();
  }

  // After the last answer: the place is free, the client sees the end of
  // the stream, and its remaining input is dropped for a moment.
  void finish() {
    release();
    error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    state_ = State::kLingering;
    // Set once for all the reads of drain(), so a client that keeps sending cannot stretch the
    // wait.
    stream_.expires_after(kLingerTime);
    drain();
  }

  // Reads over the same scratch_ bytes until an error, such as the client's end of stream or the
  // deadline, leads to close().
  void drain() {
    auto self = shared_from_this();
    stream_.async_read_some(asio::buffer(scratch_),
                            asio::bind_executor(strand_, [self](const error_code& error,
                                                                std::size_t) {
                              if (self->state_ != State::kLingering) return;
                              if (error) {
                                self->close();
                              } else {
                                self->drain();
                              }
                            }));
  }

  ConnectionHost* host_;
  beast::tcp_stream stream_;
  Strand strand_;
  std::optional<Admission::Place> counted_;
  const std::chrono::steady_clock::time_point accepted_ = std::chrono::steady_clock::now();
  bool settled_ = false;  // a request's head has come whole
  bool displaced_ = false;  // another client took its place
  Address local_;  // the address the client connected to
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
  std::array<char, 4096> scratch_{};
  State state_ = State::kReading;
  bool stopping_ = false;
};

}  // namespace

void start_http_connection(ConnectionHost* host, asio::ip::tcp::socket socket, Strand strand,
                           int refusal, std::optional<Admission::Place> counted) {
  auto connection = std::make_shared<HttpConnection>(host, std::move(socket), strand, counted);
  host->enroll(connection, counted);
  asio::dispatch(strand, [connection, refusal]() { connection->start(refusal); });
}

}  // namespace navu::dictd
