// SPDX-License-Identifier: MIT
// Character units of Shift_JIS text: one byte, a two-byte character after a
// lead byte, or any byte joined with a following half-width voiced or
// semi-voiced sound mark (0xDE, 0xDF). Texts are walked strictly from left
// to right; the end of the text (or a NUL byte) is the unit 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace navu {

using CharUnit = std::uint16_t;

// True for the Shift_JIS lead bytes 0x81-0x9F and 0xE0-0xFC.
bool is_sjis_lead(unsigned char byte);

// Returns the unit that begins at *position and moves *position behind it.
// At the end of the text, or at a NUL byte, returns 0 and leaves *position
// as it is. Never reads past the end of the text. A lead byte that is the
// last byte of the text is returned as the one-byte unit of that byte.
CharUnit next_unit(std::string_view text, std::size_t* position);

}  // namespace navu
