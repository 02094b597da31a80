// SPDX-License-Identifier: MIT
// The target of an HTTP request ("/api/match?q=%E3%82%AD&db=wave") as a
// path and its query's parameters, percent-decoded ("+" in the query is a
// blank). Plain text in, plain data out; nothing here knows the routes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace navu::dictd {

struct HttpTarget {
  std::string path;                                         // decoded
  std::vector<std::pair<std::string, std::string>> params;  // in order, decoded
};

// False when the target is not an absolute path ("/...") or holds a "%"
// not followed by two hexadecimal digits.
bool parse_http_target(std::string_view text, HttpTarget* target);

// The values of a parameter, in order.
std::vector<std::string> param_values(const HttpTarget& target, std::string_view name);

// Text for a query string: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string percent_encoded(std::string_view text);

}  // namespace navu::dictd
