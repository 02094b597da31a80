// SPDX-License-Identifier: MIT
// The basic-knowledge format, as the reader sees it: every rule about what
// a line means lives here.
//
// - The preamble runs up to and including the first piece whose first byte
//   is "-".
// - After it, a line whose first byte is "#" is a headword line; the bytes
//   after the "#" are its headword text.
// - An entry is a headword line and the lines behind it up to the next
//   empty line or headword line.
// - In a printed line, the text behind the first "→" (the bytes 0x81 0xA8,
//   wherever they stand) is a reference.
// - The key of a headword text or a reference text is what is compared with
//   the search word: the text, less the padding and reading of a headword
//   padded to 22 bytes and followed by " [reading]", and less a homonym
//   number " (2)".
//
// Facts about keys that fast paths rely on (checked in format_test.cpp):
// - a key is a prefix of its text;
// - a key shorter than its text ends right before a blank:
//   text[key_length(text)] == ' ' (a blank ends a key early; nothing else
//   does).
#pragma once

#include <cstddef>
#include <string_view>

namespace navu {

constexpr char kPreambleEnd = '-';
constexpr char kHeadwordMark = '#';
constexpr std::string_view kArrow = "\x81\xA8";  // "→" in Shift_JIS

// True for the piece that closes the preamble (its bytes as read).
inline bool closes_preamble(std::string_view piece) {
  return !piece.empty() && piece[0] == kPreambleEnd;
}

inline bool is_headword_line(std::string_view line) {
  return !line.empty() && line[0] == kHeadwordMark;
}

// True for the line that ends an entry: an empty line or a headword line.
inline bool ends_entry(std::string_view line) {
  return line.empty() || line[0] == kHeadwordMark;
}

// The headword text of a headword line.
inline std::string_view headword_text(std::string_view line) { return line.substr(1); }

// Length of the key of `text`:
// - when the text is at least 24 bytes long and has a blank at offset 22
//   and "[" at 23, it is cut at 22 and loses its trailing blanks, keeping at
//   least its first byte;
// - then, when its first " (" is followed by a digit, it is cut at that
//   blank.
std::size_t key_length(std::string_view text);

inline std::string_view key_of(std::string_view text) { return text.substr(0, key_length(text)); }

// The reference text of a line: the bytes behind its first arrow. False
// when the line holds no arrow.
bool reference_text(std::string_view line, std::string_view* text);

// A reference that can be shown as a link: the line's first arrow, where it
// begins a character of the line (no lead byte of a two-byte character
// right before it), followed by a key that is not empty. *arrow is where
// the arrow begins, *key_size the length of the key behind it. False for
// any other line.
bool linkable_reference(std::string_view line, std::size_t* arrow, std::size_t* key_size);

}  // namespace navu
