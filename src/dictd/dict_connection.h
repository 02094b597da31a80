// SPDX-License-Identifier: MIT
// One DICT client on the server's event loop: its transport (a TCP socket,
// or standard input and output), its protocol session, and the one thing
// under way (reading, searching or writing). The idle time runs from the
// end of the last answer (or the banner) until a whole command line has
// come, so bytes trickled in without a line feed do not restart it; the
// first command line must come within the first-request time of the
// connection; an answer that cannot go out within the write timeout closes
// the session.
#pragma once

#include <optional>
#include <string>

#include "dictd/connection_host.h"

namespace navu::dictd {

// Enrolls a client on a socket with the host and starts serving it. A
// client given a `refusal` line (530, 420) gets that line alone, then the
// end. `counted` is the place it holds, when it holds one.
void start_dict_connection(ConnectionHost* host, boost::asio::ip::tcp::socket socket,
                           Strand strand, std::string refusal,
                           std::optional<Admission::Place> counted);

// The same for the one session on standard input and output (descriptors
// of their own); one not `allowed` gets 530.
void start_stdio_connection(ConnectionHost* host, boost::asio::posix::stream_descriptor in,
                            boost::asio::posix::stream_descriptor out, Strand strand,
                            bool allowed);

}  // namespace navu::dictd
