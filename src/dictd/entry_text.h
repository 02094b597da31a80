// SPDX-License-Identifier: MIT
// Entry text as a definition shows it: keys converted from Shift_JIS to
// UTF-8 (invalid bytes as U+FFFD), and a line's linked word (the key behind
// its first "→", which navu /J would look up next; utf8/piece_text.h finds
// it) in braces, "→{メモリ}", which DICT clients turn into a link.
#pragma once

#include <string>
#include <string_view>

#include "dictd/request.h"
#include "utf8/converter.h"

namespace navu::dictd {

// The key of a headword line ("#" and the headword), in Shift_JIS.
std::string_view headword_key(std::string_view headword_line);

// The text with the linked word in braces. A word that holds a brace itself
// is left as it is: no client could tell where it ends.
std::string with_link_braces(std::string_view text, LineLink link);

// Shift_JIS text in UTF-8.
std::string as_utf8(Converter* from_shift_jis, std::string_view text);

}  // namespace navu::dictd
