// SPDX-License-Identifier: MIT
// Text for a terminal: control characters written so that they show
// instead of acting, as cat -v writes them. A dictionary's text, its title
// or a file name may hold an escape sequence that would set the
// terminal's title or colours, move the cursor or ring the bell; written
// this way, it shows as the characters it is made of.
//
// - C0 controls but the tab, and DEL: a caret and the letter, as "^[" for
//   ESC, "^G" for BEL, "^?" for DEL.
// - C1 controls (U+0080 to U+009F): "M-" and the caret form of the
//   matching C0 control, "M-^[" for U+009B.
// - Everything else, bytes that are no valid UTF-8 included, as it is.
#pragma once

#include <string>
#include <string_view>

namespace navu {

// Appends `text` (UTF-8) to *out, its control characters made visible.
void append_visible(std::string* out, std::string_view text);

// The same, as a new string.
std::string visible(std::string_view text);

}  // namespace navu
