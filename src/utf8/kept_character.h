// SPDX-License-Identifier: MIT
// Characters of a UTF-8 dictionary that CP932 cannot hold, kept in the
// CP932 text the reader sees, so that nothing is lost: each one is shown
// as itself and matches only itself.
//
// The form: the byte 0xFF, then eleven digits in base 4 (most significant
// first), the digits 0 to 3 written as the bytes 0x80, 0xA0, 0xFD and 0xFE.
// Their value is the character's code point, or 0x110000 plus the byte for
// a byte that is no valid UTF-8 (shown as U+FFFD).
//
// Why it cannot be mistaken for real text in the same file:
// - CP932 text converted from UTF-8 never holds 0xFF, so a 0xFF always
//   begins a kept character, and one of fixed length: a search word that
//   holds one meets the file's kept characters exactly, never out of step.
// - No CP932 character begins with 0x80, 0xA0, 0xFD, 0xFE or 0xFF (none is
//   a single-byte character or a lead byte), so no word of real text can
//   begin a match inside the form, and none of these bytes is a lead byte
//   that would join the next byte into a two-byte unit.
// - Fuzzy matching folds none of these bytes, and none of them is a sound
//   mark, so a kept character compares with itself alone there too.
// "Cannot hold" is the platform converter's word: a character it turns into
// CP932 takes those bytes, as in the file converted to CP932, even where it
// maps one way only (with glibc: ¢ £ ¥ ¬ — ‖ ‾ − 〜, which then match and
// print as CP932's ￠ ￡ \ ￢ ― ∥ ~ － ～), so that they match the same
// words as in Shift_JIS dictionaries.
//
// A Shift_JIS dictionary cannot hold a 0xFF either (it is no CP932 byte):
// such bytes there are shown as unreadable, as before, unless they happen
// to spell out this form exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace navu {

constexpr unsigned char kKeptMark = 0xFF;
constexpr std::size_t kKeptDigits = 11;
constexpr std::size_t kKeptSize = 1 + kKeptDigits;

// The value of a byte that is no valid UTF-8: kKeptInvalidBase + the byte.
constexpr std::uint32_t kKeptInvalidBase = 0x110000;

// Writes the kept form of `value` (a code point, or kKeptInvalidBase plus a
// byte) into out[0, kKeptSize).
void write_kept(std::uint32_t value, char* out);

// Appends the kept form of `value` to *out.
void append_kept(std::string* out, std::uint32_t value);

// Reads a kept character at the start of `text`. Returns its value, or -1
// when `text` does not begin with the whole form (or its value is none of
// the above).
std::int32_t read_kept(std::string_view text);

// Whether `byte` is one of the four digit bytes.
bool read_kept_digit(char byte);

// Appends the UTF-8 of a kept value to *out: the character, or U+FFFD for
// a byte that was no valid UTF-8.
void append_kept_as_utf8(std::string* out, std::uint32_t value);

// A line longer than a piece (1023 bytes) reads as several pieces, and a
// piece's end may cut a kept form in two. Given the pieces of one
// dictionary's text in turn, this hands the character back whole, at the
// start of the piece that completes it, so that no character is lost.
class CutCharacters {
 public:
  struct Split {
    std::string completed;   // UTF-8 of the character the last piece cut; may be empty
    std::size_t begin = 0;   // the rest of the piece to show: [begin, end)
    std::size_t end = 0;
  };
  // The next piece's text. Its last kept form, if cut short, is held.
  Split split(std::string_view piece);
  // Forgets what is held (a new scan).
  void clear() { held_.clear(); }

 private:
  std::string held_;
};

}  // namespace navu
