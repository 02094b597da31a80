// SPDX-License-Identifier: MIT
// Entry lines as a definition shows them: converted from Shift_JIS to
// UTF-8 (invalid bytes as U+FFFD), and, with links, the word behind the
// line's first "→" (the key that navu /J would look up next) wrapped in
// braces, "→{メモリ}", which DICT clients turn into a link.
#pragma once

#include <string>
#include <string_view>

#include "utf8/converter.h"

namespace navu::dictd {

// The key of a headword line ("#" and the headword), in Shift_JIS.
std::string_view headword_key(std::string_view headword_line);

// The line in UTF-8, with the link when `links` is set. The braces are put
// only where the arrow is a whole character of the line and a key follows.
std::string entry_line_as_utf8(Converter* from_shift_jis, std::string_view line, bool links);

// Shift_JIS text in UTF-8.
std::string as_utf8(Converter* from_shift_jis, std::string_view text);

}  // namespace navu::dictd
