// SPDX-License-Identifier: MIT
// Entries as the web side shows them: a definition's lines split into the
// headword line and the body, each with the word its "→" refers to, which
// the JSON API lists and the page makes a link. Shared by both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictd/request.h"

namespace navu::dictd {

// One line of an entry: its text as the dictionary has it, and where the
// word it refers to lies in it (`link_begin` to `link_end`; both 0 when it
// refers to nothing).
struct WebLine {
  std::string text;
  std::size_t link_begin = 0;
  std::size_t link_end = 0;
  bool has_link() const { return link_end > link_begin; }
  std::string_view link() const {
    return std::string_view(text).substr(link_begin, link_end - link_begin);
  }
};

struct WebEntry {
  std::size_t database = 0;
  std::int64_t offset = 0;  // of its headword line in the file
  std::string key;       // the key it was found by
  WebLine headword;      // "#" and the headword
  std::vector<WebLine> body;
};

// The definition as the web shows it; without `links`, no line refers.
WebEntry web_entry(const Definition& definition, bool links);

}  // namespace navu::dictd
