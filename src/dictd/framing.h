// SPDX-License-Identifier: MIT
// How answers go on the wire: status lines, quoted strings, and text
// responses. Every line ends in CR LF; in a text, a line that begins with
// "." gets a second one, a line too long for 1024 octets (its CR LF and
// any doubled "." counted) is split, on a UTF-8 character boundary, into
// lines that fit (lines that must not be split, such as status and match
// lines, are made to fit before they get here: see quoted_within and
// fits_one_line), and the text ends with a line holding only ".". A text is
// never empty: one without lines gets a line saying so, since some clients
// wait forever on an empty one. With OPTION MIME, every text begins with an
// empty line: the empty MIME header, which stands for text/plain in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace navu::dictd {

// The longest line on the wire, CR LF included.
constexpr std::size_t kLongestTextLine = 1024;

// "CODE TEXT" and CR LF.
void append_status(std::string* out, int code, std::string_view text);

// The text between double quotes, with '"' and '\' escaped by a backslash.
std::string quoted(std::string_view text);

// The same, of at most `room` octets (at least 2): when the whole text does
// not fit, the longest beginning of it that does, cut before a character
// (of UTF-8) and never inside an escape.
std::string quoted_within(std::string_view text, std::size_t room);

// Whether `line` goes out as one line of a text: at most kLongestTextLine
// octets with its CR LF and a "." doubled in front.
bool fits_one_line(std::string_view line);

// A text response's lines (UTF-8), framed as described above.
void append_text(std::string* out, const std::vector<std::string>& lines, bool mime);

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 character (or `limit` bytes, if the text is no UTF-8 there).
std::size_t utf8_prefix_size(std::string_view text, std::size_t limit);

}  // namespace navu::dictd
