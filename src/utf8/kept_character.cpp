// SPDX-License-Identifier: MIT
#include "utf8/kept_character.h"

#include <algorithm>

#include "utf8/utf8.h"

namespace navu {
namespace {

// Writes and reads a fixed-length form that carries a number as base-4 digits, and mends forms cut
// in two between pieces of text. A digit is the index of its byte in this table, so writing and
// reading both depend on its order. CutCharacters holds a cut form's bytes from one split() to the
// next, so pieces must come in order.
constexpr unsigned char kDigitBytes[4] = {0x80, 0xA0, 0xFD, 0xFE};

int digit_of(unsigned char byte) {
  for (int d = 0; d < 4; ++d) {
    if (kDigitBytes[d] == byte) return d;
  }
  return -1;
}

}  // namespace

bool read_kept_digit(char byte) { return digit_of(static_cast<unsigned char>(byte)) >= 0; }

void write_kept(std::uint32_t value, char* out) {
  out[0] = static_cast<char>(kKeptMark);
  for (std::size_t i = kKeptDigits; i >= 1; --i) {
    // The last digit is written first, going backwards: 6 is 12 in base 4, so the form ends in A0
    // FD behind nine bytes of 0x80.
    out[i] = static_cast<char>(kDigitBytes[value & 3]);
    value >>= 2;
  }
}

void append_kept(std::string* out, std::uint32_t value) {
  char form[kKeptSize];
  write_kept(value, form);
  out->append(form, kKeptSize);
}

std::int32_t read_kept(std::string_view text) {
  if (text.size() < kKeptSize || static_cast<unsigned char>(text[0]) != kKeptMark) return -1;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i <= kKeptDigits; ++i) {
    const int d = digit_of(static_cast<unsigned char>(text[i]));
    if (d < 0) return -1;
    value = (value << 2) | static_cast<std::uint32_t>(d);
  }
  // Eleven digits can spell values up to 0x3FFFFF, so those above 0x1100FF have to be turned away.
  if (value >= kKeptInvalidBase + 256) return -1;
  if (value >= 0xD800 && value <= 0xDFFF) return -1;
  return static_cast<std::int32_t>(value);
}

void append_kept_as_utf8(std::string* out, std::uint32_t value) {
  if (value >= kKeptInvalidBase) {
    out->append(kReplacementCharacter);
    return;
  }
  append_utf8(out, value);
}

CutCharacters::Split CutCharacters::split(std::string_view piece) {
  Split split;
  split.end = piece.size();
  if (!held_.empty()) {
    // The digits that complete the held form.
    std::size_t need = kKeptSize - held_.size();
    std::size_t have = 0;
    while (have < need && have < piece.size() && read_kept_digit(piece[have])) ++have;
    const std::int32_t kept =
        have == need ? read_kept(held_ + std::string(piece.substr(0, need))) : -1;
    if (kept >= 0) {
      append_kept_as_utf8(&split.completed, static_cast<std::uint32_t>(kept));
      split.begin = need;
    } else {
      // The held bytes were no form after all. One U+FFFD stands for them, and begin stays 0 so
      // that this piece is shown from its start.
      split.completed = kReplacementCharacter;
    }
    held_.clear();
  }
  // A kept form that begins in the piece's last kKeptSize - 1 bytes and
  // runs to its end, cut short.
  const std::size_t from = std::max(split.begin, piece.size() >= kKeptSize - 1
                                                     ? piece.size() - (kKeptSize - 1)
                                                     : std::size_t{0});
  for (std::size_t at = from; at < piece.size(); ++at) {
    if (static_cast<unsigned char>(piece[at]) != kKeptMark) continue;
    // A mark that is the very last byte has no digits to test and counts as cut short.
    bool digits = true;
    for (std::size_t i = at + 1; i < piece.size() && digits; ++i) digits = read_kept_digit(piece[i]);
    if (digits) {
      held_ = piece.substr(at);
      split.end = at;
      break;
    }
  }
  return split;
}

}  // namespace navu
