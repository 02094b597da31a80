// SPDX-License-Identifier: MIT
// Entries as the web side shows them: a definition's lines split into the
// headword line and the body, and each "→" reference (the braces a
// definition carries around the word behind the line's first arrow) taken
// out of the text into a link. Shared by the JSON API and the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace navu::dictd {

// One line of an entry: its text as the dictionary has it, and where a
// reference lies in it (`link_begin` to `link_end`, the word a link looks
// up; both 0 when there is none).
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

// A definition line as the library gives it. With `links`, "→{word}" at
// the first arrow is a reference: the braces go and the word is the link.
WebLine web_line(std::string_view line, bool links);

WebEntry web_entry(std::size_t database, std::int64_t offset, std::string_view key,
                   const std::vector<std::string>& lines, bool links);

}  // namespace navu::dictd
