// SPDX-License-Identifier: MIT
// The JSON the web side hands out, all of it made here. An entry is the
// object navu-utf8 --json prints for one (shared/entry_json.h), with the
// link each body line's "→" reference makes:
//
//   {"type":"entry","dictionary":NAME,"file":FILE,"offset":N,
//    "match":"key"|"full-text","word":WORD,"headword":LINE,"key":KEY,
//    "body":[LINE,...],"links":[{"line":N,"word":WORD},...],
//    "headword_link":WORD|null}
//
// where each link is the word that body line N (from 0) refers to with
// the "→" it holds (the word follows its first arrow), in order, and
// headword_link the word the headword line refers to so, if it does. Texts
// that are no valid UTF-8 are written with U+FFFD in their place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dictd/http_entry.h"

namespace navu::dictd {

struct WebDatabase {
  std::string name;
  std::string title;
  std::string file;
  bool index_ready = false;   // its headword index answers look-ups now
  std::size_t headwords = 0;  // in that index
};

struct WebMatch {
  std::size_t database = 0;
  std::string word;
};

// {"databases":[{"name":NAME,"title":TITLE,"headwords":N|null,
//                "index_ready":BOOL},...]}: headwords as the index counts
// them, null until it is ready.
std::string databases_json(const std::vector<WebDatabase>& databases);

// {"query":WORD,"strategy":S,"matches":[{"dictionary":NAME,"word":KEY},...]}
std::string matches_json(std::string_view word, std::string_view strategy,
                         const std::vector<WebDatabase>& databases,
                         const std::vector<WebMatch>& matches);

// {"query":WORD,"strategy":S,"entries":[ENTRY,...]}
std::string entries_json(std::string_view word, std::string_view strategy, bool full_text,
                         const std::vector<WebDatabase>& databases,
                         const std::vector<WebEntry>& entries);

// {"error":{"status":N,"message":TEXT}}
std::string error_json(int status, std::string_view message);

}  // namespace navu::dictd
