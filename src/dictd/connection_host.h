// SPDX-License-Identifier: MIT
// What navu-dictd's connections, DICT and web alike, have of the server
// and the server of them. Every connection lives on a strand of one of the
// server's session loops (the strand's executor tells which); the server
// keeps the set of them, for the signals that stop it, and lends them the
// library, the limits and the places they hold.
#pragma once

// Boost.Asio needs <utility> before it under g++ 12 in C++20.
#include <utility>

#include <boost/asio.hpp>

#include <memory>
#include <optional>

#include "dictd/address.h"
#include "dictd/admission.h"
#include "dictd/http_api.h"
#include "dictd/http_host.h"
#include "dictd/library.h"
#include "dictd/server.h"
#include "dictd/session.h"

namespace navu::dictd {

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

// What the server can ask of any of its connections, on their strands.
class ServedConnection {
 public:
  virtual ~ServedConnection() = default;
  // The server goes down: a connection waiting for its client ends now
  // (a DICT session with 421), one that is answering after its answer.
  virtual void shut_down() = 0;
  // Ends at once.
  virtual void close() = 0;
  // Another client has taken its place before it completed a request: it
  // is told so (420, 503) and ends.
  virtual void displace() = 0;
  virtual const Strand& strand() const = 0;
};

// What the server lends its connections. Called on their strands.
class ConnectionHost {
 public:
  virtual DictionaryLibrary* library() = 0;
  virtual const ServerLimits& limits() const = 0;
  // The connection holding the place (counted against the limits) has
  // completed its first request; the place is free again.
  virtual void settle(Admission::Place place) = 0;
  virtual void release(Admission::Place place) = 0;
  // The connection has begun (holding `place`, when it counts), and has
  // ended. One whose place another takes is closed on its strand.
  virtual void enroll(const std::shared_ptr<ServedConnection>& connection,
                      std::optional<Admission::Place> place) = 0;
  virtual void leave(const std::shared_ptr<ServedConnection>& connection) = 0;

  // For a DICT session: the banner's host, a fresh message id, the
  // databases and the limits of an answer.
  virtual SessionSetup session_setup() = 0;

  // For the web side: where requests wait for their answers (those that
  // scan whole files apart from the rest), and what answers them.
  virtual boost::asio::thread_pool& web_pool(bool scans) = 0;
  virtual const HttpSetup& http_setup() const = 0;
  // The hosts the web side answers for (fixed once the server listens).
  virtual const WebHosts& web_hosts() const = 0;

 protected:
  ~ConnectionHost() = default;
};

}  // namespace navu::dictd
