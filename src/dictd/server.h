// SPDX-License-Identifier: MIT
// The network side of navu-dictd: listening sockets (DICT, and the web
// side's with --http), one connection per client (dict_connection.h,
// http_connection.h), access control and limits shared by both
// (admission.h), the signals that stop the server, and SIGHUP, which
// reloads the dictionaries without dropping a session.
//
// Each session's socket, timers and look-ups live on one of a few session
// loops, each run by a thread of its own (and by another in its place
// while a look-up's reads hold it); full-text scans and the web side's
// requests go to threads of their own, so a slow search holds up no other
// session.
#pragma once

#include <string>
#include <vector>

#include "dictd/command_line.h"
#include "dictd/library.h"

namespace navu::dictd {

struct ServerLimits {
  int max_connections = 32;
  int max_per_address = 8;
  int idle_seconds = 120;       // a session waiting this long for a command is closed
  int first_request_seconds = 5;  // a connection without a whole request this long is closed
  int write_seconds = 30;       // an answer that cannot go out this long closes the session
  int shutdown_seconds = 5;     // after SIGTERM or SIGINT, the longest wait for answers
  std::size_t max_matches = 2000;
  std::size_t max_definitions = 200;
};

ServerLimits limits_from(const ServerOptions& options);

// Listens (on the sockets handed over, or else on the options' endpoints),
// prints one "listening on" line per socket to standard error, and serves
// until SIGTERM or SIGINT; on SIGHUP the dictionaries the options name (or
// those on the dictionary path) are loaded again and served from then on,
// or, when they cannot be, those served stay, and the log says which. Returns the exit status: 0 after a signal,
// non-zero when a socket cannot be set up (nothing was served then).
int serve_network(const ServerOptions& options, DictionaryLibrary* library);

// Serves one session on standard input and output, until the client quits
// or goes, the session is idle too long, or a signal comes. Returns the
// exit status.
int serve_stdio(const ServerOptions& options, DictionaryLibrary* library);

}  // namespace navu::dictd
