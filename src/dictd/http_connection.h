// SPDX-License-Identifier: MIT
// One web client on the server's event loop: HTTP/1.1 read and written by
// Boost.Beast, each request answered by answer_http() on the web threads,
// keep-alive within the server's limits. The idle time runs from the end
// of the last answer (or the connection) to the end of the next request's
// headers, so bytes trickled in do not restart it, and the first request's
// headers must be in within the first-request time of the connection; the request line and
// headers may hold at most kLongestHttpHead octets (431 beyond). A request
// must name one Host, and one the server answers for (http_host.h): 400
// without one or with several, 421 for another site's; a body sent with a
// Transfer-Encoding is refused with 501.
#pragma once

#include <memory>
#include <optional>

#include "dictd/connection_host.h"

namespace navu::dictd {

constexpr std::size_t kLongestHttpHead = 8 * 1024;

// Enrolls the connection with the host and starts serving the client.
// `refusal` is 0, or the status it gets at once before the connection
// closes (403: not allowed; 503: too many). `counted` is the place it
// holds, when it holds one.
void start_http_connection(ConnectionHost* host, boost::asio::ip::tcp::socket socket,
                           Strand strand, int refusal, std::optional<Admission::Place> counted);

}  // namespace navu::dictd
