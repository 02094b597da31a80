// SPDX-License-Identifier: MIT
#include "dictd/http_entry.h"

namespace navu::dictd {
namespace {

WebLine web_line(const Definition& definition, std::size_t i, bool links) {
  WebLine line;
  line.text = definition.lines[i];
  const LineLink link = definition.link(i);
  // A range ending past the text is dropped; the line then keeps 0 and 0, so has_link() is false.
  if (links && !link.empty() && link.end <= line.text.size()) {
    line.link_begin = link.begin;
    line.link_end = link.end;
  }
  return line;
}

}  // namespace

WebEntry web_entry(const Definition& definition, bool links) {
  WebEntry entry;
  entry.database = definition.database;
  entry.offset = definition.offset;
  entry.key = definition.word;
  if (definition.lines.empty()) return entry;
  entry.headword = web_line(definition, 0, links);
  for (std::size_t i = 1; i < definition.lines.size(); ++i) {
    entry.body.push_back(web_line(definition, i, links));
  }
  return entry;
}

}  // namespace navu::dictd
