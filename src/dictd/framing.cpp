// SPDX-License-Identifier: MIT
#include "dictd/framing.h"

namespace navu::dictd {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNoText = "(no text)";

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void append_line(std::string* out, std::string_view line) {
  // A piece at most this long fits, with a doubled "." and CR LF.
  const std::size_t room = kLongestTextLine - kLineEnd.size();
  // The body runs once even for an empty line, which goes out as a bare CR LF.
  do {
    // Tested for each piece, not just for the line: a split can bring a "." to the front of a
    // later piece. Doubling it costs one octet, so such a piece takes 1021 bytes instead of 1022.
    const bool stuffed = !line.empty() && line[0] == '.';
    const std::size_t take = utf8_prefix_size(line, stuffed ? room - 1 : room);
    if (stuffed) out->push_back('.');
    out->append(line.substr(0, take));
    out->append(kLineEnd);
    line.remove_prefix(take);
  } while (!line.empty());
}

}  // namespace

std::size_t utf8_prefix_size(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[cut] is the first byte left out: if it continues a character, the cut moves back to that
  // character's first byte. With three letters, a three-byte character and a limit of 4, it moves
  // from 4 to 3.
  std::size_t cut = limit;
  // A character is at most four bytes: at most three continuation bytes
  // lie before its end.
  while (cut > 0 && limit - cut < 4 && is_continuation(text[cut])) --cut;
  return cut == 0 || limit - cut >= 4 ? limit : cut;
}

void append_status(std::string* out, int code, std::string_view text) {
  out->append(std::to_string(code));
  out->push_back(' ');
  out->append(text);
  out->append(kLineEnd);
}

std::string quoted(std::string_view text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q.push_back('\\');
    q.push_back(c);
  }
  q.push_back('"');
  return q;
}

std::string quoted_within(std::string_view text, std::size_t room) {
  std::string q = "\"";
  // A room below 2 would wrap around in the subtraction; it leaves no text, but both quotes are
  // still written.
  const std::size_t most = room < 2 ? 0 : room - 2;  // the text between the quotes
  std::size_t inside = 0;
  for (std::size_t at = 0; at < text.size();) {
    // One character: a byte, with the continuation bytes behind it.
    std::size_t end = at + 1;
    while (end < text.size() && end - at < 4 && is_continuation(text[end])) ++end;
    // An escaped character counts as two octets, so it goes in whole or not at all. With room 5,
    // most is 3: after "ab" a quote would make 4, and the result is "ab" in its quotes.
    std::size_t size = end - at;
    if (size == 1 && (text[at] == '"' || text[at] == '\\')) ++size;
    if (inside + size > most) break;
    for (std::size_t i = at; i < end; ++i) {
      if (text[i] == '"' || text[i] == '\\') q.push_back('\\');
      q.push_back(text[i]);
    }
    inside += size;
    at = end;
  }
  q.push_back('"');
  return q;
}

bool fits_one_line(std::string_view line) {
  // The same sum as in append_line, and the two must agree: 1022 bytes fit, or 1021 when the first
  // is a ".".
  const std::size_t stuffing = !line.empty() && line[0] == '.' ? 1 : 0;
  return line.size() + stuffing + kLineEnd.size() <= kLongestTextLine;
}

void append_text(std::string* out, const std::vector<std::string>& lines, bool mime) {
  if (mime) out->append(kLineEnd);
  if (lines.empty()) append_line(out, kNoText);
  for (const std::string& line : lines) append_line(out, line);
  out->append(".");
  out->append(kLineEnd);
}

}  // namespace navu::dictd
