// SPDX-License-Identifier: MIT
// navu-dictd's command line, read into plain settings. Nothing here opens
// a file or a socket: the dictionaries and listeners are checked later,
// before anything listens. Host names given to --listen and --http are
// looked up here, with the system's resolver.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dictd/address.h"
#include "utf8/detect_encoding.h"

namespace navu::dictd {

constexpr char kProgramName[] = "navu-dictd";

struct ServerOptions {
  std::vector<Endpoint> listen;      // empty: 127.0.0.1:2628 and [::1]:2628
  std::vector<Endpoint> http;        // the web page and JSON API; empty: none
  bool stdio = false;                // one session on standard input and output
  std::vector<AddressRange> allow;   // empty: loopback only
  bool has_list_file = false;
  std::string list_file;             // dictionary names, one per line
  bool links = true;                 // wrap the text behind "→" in braces
  int max_connections = 32;
  int max_per_address = 8;
  int idle_timeout_seconds = 120;
  // A connection that has not completed its first request (a DICT command
  // line, an HTTP request's head) within this long is closed.
  int first_request_seconds = 5;
  int write_timeout_seconds = 30;     // an answer that cannot go out this long
  int read_timeout_seconds = 10;      // a dictionary's part of an answer that takes this long
  std::vector<std::string> http_hosts;  // more names the web side answers for
  std::vector<std::string> dictionaries;
  // --encoding: every dictionary's, and single databases' (by name); where
  // none is told, a dictionary's bytes tell its encoding.
  std::optional<TextEncoding> encoding;
  std::vector<std::pair<std::string, TextEncoding>> database_encodings;
};

enum class CommandLine { kServe, kHelp, kVersion, kError };

// Reads argv (argv[0] is the program). On kError, *error says why.
CommandLine parse_command_line(int argc, const char* const* argv, ServerOptions* options,
                               std::string* error);

// The usage text, lines ending in "\n".
std::string usage_text();

// The ranges allowed when --allow is not given.
std::vector<AddressRange> loopback_ranges();

// The listeners used when --listen is not given.
std::vector<Endpoint> default_endpoints();

}  // namespace navu::dictd
