// SPDX-License-Identifier: MIT
// Entry lines as a definition shows them: converted from Shift_JIS to
// UTF-8 (invalid bytes as U+FFFD), with where the word behind the line's
// first "→" (the key that navu /J would look up next) lies in the text;
// and that word in braces, "→{メモリ}", which DICT clients turn into a link.
#pragma once

#include <string>
#include <string_view>

#include "dictd/request.h"
#include "utf8/converter.h"

namespace navu::dictd {

// The key of a headword line ("#" and the headword), in Shift_JIS.
std::string_view headword_key(std::string_view headword_line);

// The line in UTF-8, and in *link where the word it refers to lies in that
// text. A line refers only where its first arrow is a whole character of
// the line and a key follows it.
std::string entry_line_as_utf8(Converter* from_shift_jis, std::string_view line, LineLink* link);

// The text with the linked word in braces. A word that holds a brace itself
// is left as it is: no client could tell where it ends.
std::string with_link_braces(std::string_view text, LineLink link);

// Shift_JIS text in UTF-8.
std::string as_utf8(Converter* from_shift_jis, std::string_view text);

}  // namespace navu::dictd
