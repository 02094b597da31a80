// SPDX-License-Identifier: MIT
// A dictionary's text in UTF-8, piece by piece, as the programs that show
// it in UTF-8 all show it (navu-utf8's entries, navu-dictd's definitions,
// navu-export's articles), so that they show the same text.
//
// The reader hands out a line longer than a piece (1023 bytes) as several
// pieces. In a dictionary read converted, a piece's end may cut a
// character CP932 has not (its kept form, kept_character.h): that
// character is shown whole at the start of the next piece, and the piece
// that cut it ends before it. A Shift_JIS dictionary holds no kept forms
// (a 0xFF there is unreadable), so its pieces are shown as they are.
//
// One PieceText follows one scan: it is given the pieces it shows in the
// order the reader hands them out, and start() begins the next scan.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utf8/converter.h"
#include "utf8/detect_encoding.h"
#include "utf8/kept_character.h"

namespace navu {

// The word a piece refers to: behind its first arrow ("→" as a whole
// character, and a key behind it).
struct PieceLink {
  std::size_t begin = 0;  // the word's place in the piece's UTF-8: [begin, end)
  std::size_t end = 0;
  std::string_view word;  // the word in the piece's own bytes
  // The piece's end cuts the word's last character: the reader sees the
  // word with a broken character, which no key holds.
  bool cut = false;
  bool empty() const { return end <= begin; }
};

class PieceText {
 public:
  PieceText() = default;
  PieceText(Converter* from_shift_jis, TextEncoding encoding) { start(from_shift_jis, encoding); }

  // A new scan of a dictionary read in `encoding`, its text turned into
  // UTF-8 with `from_shift_jis`; a character the last scan cut is dropped.
  void start(Converter* from_shift_jis, TextEncoding encoding);

  // The next piece: the character the last piece cut (UTF-8) and the part
  // of this piece to show, [begin, end). For callers that convert the part
  // in stretches of their own (append()).
  CutCharacters::Split split(std::string_view piece);

  // Appends text of the dictionary (a stretch of a piece's part to show,
  // on character boundaries) in UTF-8; bytes that cannot be read become
  // U+FFFD.
  void append(std::string_view text, std::string* out) const;
  std::string utf8(std::string_view text) const;

  // The next piece in UTF-8.
  std::string piece(std::string_view piece);
  // The same, and in *link the word it refers to (empty when none).
  std::string piece(std::string_view piece, PieceLink* link);

 private:
  Converter* from_shift_jis_ = nullptr;
  TextEncoding encoding_ = TextEncoding::kShiftJis;  // the dictionary's, as read
  CutCharacters cut_;
};

}  // namespace navu
