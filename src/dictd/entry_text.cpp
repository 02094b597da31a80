// SPDX-License-Identifier: MIT
#include "dictd/entry_text.h"

#include "dict/format.h"
#include "sjis/char_unit.h"
#include "utf8/utf8_output.h"

namespace navu::dictd {
namespace {

// Whether `offset` begins a character of the line: no lead byte of a
// two-byte character lies right before it.
bool on_character_boundary(std::string_view line, std::size_t offset) {
  std::size_t at = 0;
  while (at < offset) at += is_sjis_lead(static_cast<unsigned char>(line[at])) ? 2 : 1;
  return at == offset;
}

}  // namespace

std::string_view headword_key(std::string_view headword_line) {
  return key_of(is_headword_line(headword_line) ? headword_text(headword_line) : headword_line);
}

std::string as_utf8(Converter* from_shift_jis, std::string_view text) {
  std::string out;
  append_shift_jis_as_utf8(&out, from_shift_jis, text);
  return out;
}

std::string entry_line_as_utf8(Converter* from_shift_jis, std::string_view line, bool links) {
  std::string out;
  // The first arrow's bytes, wherever they are, are what a reference walk
  // follows; a link is made only when they are a real arrow.
  std::string_view behind;
  if (!links || !reference_text(line, &behind)) {
    append_shift_jis_as_utf8(&out, from_shift_jis, line);
    return out;
  }
  const std::size_t arrow = line.size() - behind.size() - kArrow.size();
  const std::size_t key = key_length(behind);
  if (key == 0 || !on_character_boundary(line, arrow)) {
    append_shift_jis_as_utf8(&out, from_shift_jis, line);
    return out;
  }
  append_shift_jis_as_utf8(&out, from_shift_jis, line.substr(0, arrow + kArrow.size()));
  out.push_back('{');
  append_shift_jis_as_utf8(&out, from_shift_jis, behind.substr(0, key));
  out.push_back('}');
  append_shift_jis_as_utf8(&out, from_shift_jis, behind.substr(key));
  return out;
}

}  // namespace navu::dictd
