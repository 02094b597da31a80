// One web client on the server's event loop: HTTP/1.1 read and written by
// Boost.Beast, each request answered by answer_http() on the search pool,
// keep-alive within the server's limits. The idle time runs from the end
// of the last answer (or the connection) to the end of the next request's
// headers, so bytes trickled in do not restart it; the request line and
// headers may hold at most kLongestHttpHead octets (431 beyond).
#pragma once

// Boost.Asio needs <utility> before it under g++ 12 in C++20.
#include <utility>

#include <boost/asio.hpp>

#include <memory>
#include <optional>

#include "dictd/address.h"
#include "dictd/http_api.h"
#include "dictd/request.h"
#include "dictd/server.h"

namespace navu::dictd {

constexpr std::size_t kLongestHttpHead = 8 * 1024;

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

// What the server can ask of any of its connections, on their strands.
class ServedConnection {
 public:
  virtual ~ServedConnection() = default;
  // The server goes down: a connection waiting for its client ends now,
  // one that is answering after its answer.
  virtual void shut_down() = 0;
  // Ends at once.
  virtual void close() = 0;
  virtual const Strand& strand() const = 0;
};

// What the server lends its web connections. Called on their strands.
class HttpHost {
 public:
  virtual boost::asio::io_context& io() = 0;
  // Where requests run: those that scan whole files apart from the rest.
  virtual boost::asio::thread_pool& web_pool(bool scans) = 0;
  virtual Library* library() = 0;
  virtual const HttpSetup& http_setup() const = 0;
  virtual const ServerLimits& limits() const = 0;
  // The connection's place (counted against the limits) is free again.
  virtual void release(const Address& address) = 0;
  // The connection has begun, and has ended.
  virtual void enroll(const std::shared_ptr<ServedConnection>& connection) = 0;
  virtual void leave(const std::shared_ptr<ServedConnection>& connection) = 0;

 protected:
  ~HttpHost() = default;
};

// Enrolls the connection with the host and starts serving the client. `refusal` is 0, or the status it gets at once
// before the connection closes (403: not allowed; 503: too many). `counted`
// is its address when it holds a place.
std::shared_ptr<ServedConnection> start_http_connection(HttpHost* host,
                                                        boost::asio::ip::tcp::socket socket,
                                                        Strand strand, int refusal,
                                                        std::optional<Address> counted);

}  // namespace navu::dictd
