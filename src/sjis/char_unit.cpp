// SPDX-License-Identifier: MIT
#include "sjis/char_unit.h"

namespace navu {
namespace {

constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;

}  // namespace

bool is_sjis_lead(unsigned char byte) {
  // Folds the two lead ranges 0x81-0x9F and 0xE0-0xFC onto 0xA1-0xDC and
  // tests that one range with a single unsigned comparison.
  std::uint16_t folded =
      static_cast<std::uint16_t>((byte ^ 0x20u) - 0xA1u);
  return folded < 0x3C;
}

// A lead byte pairs with whatever byte follows it, a voiced or semi-voiced
// mark included; only then is a following 0xDE or 0xDF joined to the byte
// before it. The end of the text, or a NUL byte, is never part of a unit.
//
// A lead byte that is the last byte of the text (a line piece cut after its
// maximum length can end inside a two-byte character) is returned as the
// one-byte unit of that byte, e.g. 0x0082. It is thus neither dropped nor
// paired with the end, and a normalized copy of the text keeps the byte, so
// that plain and fuzzy searches see the same bytes there.
CharUnit next_unit(std::string_view text, std::size_t* position) {
  std::size_t at = *position;
  if (at >= text.size() || text[at] == '\0') return 0;
  unsigned char first = static_cast<unsigned char>(text[at]);
  bool has_second = at + 1 < text.size() && text[at + 1] != '\0';
  if (has_second) {
    unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (is_sjis_lead(first) || second == kVoicedMark ||
        second == kSemiVoicedMark) {
      *position = at + 2;
      return static_cast<CharUnit>(first << 8 | second);
    }
  }
  *position = at + 1;
  return first;
}

}  // namespace navu
