// SPDX-License-Identifier: MIT
// Shift_JIS text in UTF-8, for output: a byte sequence that is not valid
// CP932 becomes one U+FFFD, and the text behind it is converted as usual.
#pragma once

#include <string>
#include <string_view>

#include "utf8/converter.h"

namespace navu {

// Appends `text`, converted with `from_shift_jis` (from Shift_JIS to
// UTF-8), to *out.
void append_shift_jis_as_utf8(std::string* out, Converter* from_shift_jis, std::string_view text);

}  // namespace navu
