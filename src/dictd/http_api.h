// SPDX-License-Identifier: MIT
// The web side's answers, without sockets: a request's method and target
// in, a whole response out. Routes:
//
//   GET /                     the page; with ?q=WORD&strategy=S&db=NAME it
//                             holds the results, rendered here
//   GET /api/databases        {"databases":[{"name","title","headwords",
//                             "index_ready"},...]}
//   GET /api/match?q=&strategy=&db=    the keys that match
//   GET /api/define?q=&strategy=&db=   the entries (see http_json.h)
//
// HEAD is answered as GET (the transport leaves the body out). `db` may
// repeat, or be "*" or absent for every database; `strategy` is one of
// the DICT strategies, fuzzy when absent. Refused with a JSON error: a
// method other than GET and HEAD (405), an unknown path (404), a target
// that cannot be decoded, no word, a word that is no UTF-8 or holds a NUL, an unknown
// strategy (400), an unknown database (404), a word longer than
// kLongestWebWord octets (414). A character CP932 cannot hold is looked
// up as the DICT side looks it up (a UTF-8 dictionary may hold it).
//
// The dictionaries are reached through Library as the DICT sessions reach
// them, the databases those it serves when the request comes; answer_http
// may run on any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictd/http_json.h"
#include "dictd/request.h"

namespace navu::dictd {

constexpr std::size_t kLongestWebWord = 2048;

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  // Headers beyond Content-Type and Content-Length.
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpSetup {
  bool links = true;                   // the words behind "→" are links
  std::size_t max_matches = 2000;
  std::size_t max_definitions = 200;
};

// Whether the request asks for a full-text strategy, which reads whole
// files (such requests run apart from those an index answers).
bool http_request_scans(std::string_view target);

HttpResponse answer_http(const HttpSetup& setup, Library* library, std::string_view method,
                         std::string_view target);

}  // namespace navu::dictd
