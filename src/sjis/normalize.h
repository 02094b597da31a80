// The canonical form of a character unit, under which full-width and
// half-width forms, hiragana and katakana, and upper and lower case of ASCII
// letters compare equal.
#pragma once

#include <cstdint>

#include "sjis/char_unit.h"

namespace navu {

// JIS X 0208 code (row * 256 + cell) of a two-byte Shift_JIS code whose lead
// byte is 0x81-0x9F.
std::uint16_t sjis_to_jis(CharUnit unit);

// The normalized form of a unit. Only the NUL reduces to 0, and a one-byte
// unit always reduces to a one-byte unit.
CharUnit normalize_unit(CharUnit unit);

}  // namespace navu
