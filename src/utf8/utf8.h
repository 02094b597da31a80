// SPDX-License-Identifier: MIT
// Reading UTF-8 one character at a time, strictly: overlong forms,
// surrogates and values beyond U+10FFFF are no valid characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace navu {

// U+FFFD REPLACEMENT CHARACTER, which stands for text that cannot be read.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

constexpr std::int32_t kInvalidUtf8 = -1;

// Decodes the character at the start of `text`, which is not empty, and
// sets *size to its length in bytes. Returns its code point, or
// kInvalidUtf8 when the text does not begin with a valid character; *size
// is 1 then.
std::int32_t decode_utf8(std::string_view text, std::size_t* size);

// Appends the UTF-8 bytes of `code_point` (at most U+10FFFF) to *out.
void append_utf8(std::string* out, std::uint32_t code_point);

}  // namespace navu
