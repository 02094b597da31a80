// SPDX-License-Identifier: MIT
#include "utf8/piece_text.h"

#include "dict/format.h"
#include "utf8/dictionary_file.h"

namespace navu {

void PieceText::start(Converter* from_shift_jis, TextEncoding encoding) {
  from_shift_jis_ = from_shift_jis;
  encoding_ = encoding;
  cut_.clear();
}

CutCharacters::Split PieceText::split(std::string_view piece) {
  // Only text read converted holds kept forms to be cut.
  if (encoding_ != TextEncoding::kShiftJis) return cut_.split(piece);
  CutCharacters::Split split;
  split.end = piece.size();
  return split;
}

void PieceText::append(std::string_view text, std::string* out) const {
  append_dictionary_text(from_shift_jis_, encoding_, text, out);
}

std::string PieceText::utf8(std::string_view text) const {
  std::string out;
  append(text, &out);
  return out;
}

std::string PieceText::piece(std::string_view piece) {
  const CutCharacters::Split split = this->split(piece);
  std::string out = split.completed;
  append(piece.substr(split.begin, split.end - split.begin), &out);
  return out;
}

std::string PieceText::piece(std::string_view piece, PieceLink* link) {
  *link = {};
  const CutCharacters::Split split = this->split(piece);
  const std::string_view shown = piece.substr(split.begin, split.end - split.begin);
  std::string out = split.completed;
  // The first arrow's bytes, wherever they are, are what a reference walk
  // follows; a link is made only when they are a real arrow.
  std::size_t arrow = 0;
  std::size_t key = 0;
  if (!linkable_reference(shown, &arrow, &key)) {
    append(shown, &out);
    return out;
  }
  const std::size_t word_at = arrow + kArrow.size();
  append(shown.substr(0, word_at), &out);
  link->begin = out.size();
  link->word = shown.substr(word_at, key);
  append(link->word, &out);
  link->end = out.size();
  link->cut = word_at + key == shown.size() && split.end < piece.size();
  append(shown.substr(word_at + key), &out);
  return out;
}

}  // namespace navu
