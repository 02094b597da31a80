// SPDX-License-Identifier: MIT
#include "dictd/http_entry.h"

namespace navu::dictd {
namespace {

constexpr std::string_view kArrow = "\xE2\x86\x92";  // →, UTF-8

}  // namespace

WebLine web_line(std::string_view line, bool links) {
  WebLine out;
  const std::size_t arrow = links ? line.find(kArrow) : std::string_view::npos;
  const std::size_t open = arrow == std::string_view::npos ? arrow : arrow + kArrow.size();
  const std::size_t close =
      open < line.size() && line[open] == '{' ? line.find('}', open + 1) : std::string_view::npos;
  if (close == std::string_view::npos || close == open + 1) {
    out.text = line;
    return out;
  }
  out.text.reserve(line.size() - 2);
  out.text.append(line.substr(0, open));
  out.text.append(line.substr(open + 1, close - open - 1));
  out.text.append(line.substr(close + 1));
  out.link_begin = open;
  out.link_end = close - 1;
  return out;
}

WebEntry web_entry(std::size_t database, std::int64_t offset, std::string_view key,
                   const std::vector<std::string>& lines, bool links) {
  WebEntry entry;
  entry.database = database;
  entry.offset = offset;
  entry.key = key;
  if (lines.empty()) return entry;
  entry.headword = web_line(lines[0], links);
  for (std::size_t i = 1; i < lines.size(); ++i) entry.body.push_back(web_line(lines[i], links));
  return entry;
}

}  // namespace navu::dictd
