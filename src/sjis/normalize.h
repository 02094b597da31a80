// SPDX-License-Identifier: MIT
// The canonical form of a character unit, under which full-width and
// half-width forms, hiragana and katakana, and upper and lower case of ASCII
// letters compare equal.
//
// Facts that fast paths rely on (checked over every unit in
// normalize_test.cpp):
// - Only these units change: the one-byte units "a" to "z" and 0xB0, and
//   two-byte units whose first byte is 0x81, 0x82 or 0x83. Every other
//   unit, every kanji and every unit joined with a sound mark among them,
//   is its own canonical form.
// - Normalizing twice changes nothing: normalize_unit(normalize_unit(u)) is
//   normalize_unit(u).
// - Only the NUL reduces to 0, and a one-byte unit reduces to a one-byte
//   unit.
#pragma once

#include <cstdint>

#include "sjis/char_unit.h"

namespace navu {

// The first bytes of the two-byte units that normalization can change.
constexpr unsigned char kFirstChangedLead = 0x81;
constexpr unsigned char kLastChangedLead = 0x83;

// True when normalize_unit may change the unit: see the facts above.
constexpr bool normalization_may_change(CharUnit unit) {
  const unsigned high = unit >> 8;
  if (high == 0) return (unit >= 'a' && unit <= 'z') || unit == 0xB0;
  return high >= kFirstChangedLead && high <= kLastChangedLead;
}

// JIS X 0208 code (row * 256 + cell) of a two-byte Shift_JIS code whose lead
// byte is 0x81-0x9F.
std::uint16_t sjis_to_jis(CharUnit unit);

// The normalized form of a unit. Only the NUL reduces to 0, and a one-byte
// unit always reduces to a one-byte unit.
CharUnit normalize_unit(CharUnit unit);

}  // namespace navu
