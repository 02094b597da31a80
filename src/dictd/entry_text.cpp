// SPDX-License-Identifier: MIT
#include "dictd/entry_text.h"

#include "dict/format.h"
#include "utf8/utf8_output.h"

namespace navu::dictd {

// A line that does not begin as a headword line is taken as headword text already.
std::string_view headword_key(std::string_view headword_line) {
  return key_of(is_headword_line(headword_line) ? headword_text(headword_line) : headword_line);
}

std::string as_utf8(Converter* from_shift_jis, std::string_view text) {
  std::string out;
  append_shift_jis_as_utf8(&out, from_shift_jis, text);
  return out;
}

std::string with_link_braces(std::string_view text, LineLink link) {
  // Without this check a link reaching past the text would be cut at a wrong place; the text comes
  // back unchanged.
  if (link.empty() || link.end > text.size()) return std::string(text);
  const std::string_view word = text.substr(link.begin, link.end - link.begin);
  if (word.find_first_of("{}") != std::string_view::npos) return std::string(text);
  std::string out;
  // Two more bytes than the text, for the braces.
  out.reserve(text.size() + 2);
  out.append(text.substr(0, link.begin)).append("{").append(word).append("}");
  out.append(text.substr(link.end));
  return out;
}

}  // namespace navu::dictd
