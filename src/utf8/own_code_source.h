// SPDX-License-Identifier: MIT
// A Shift_JIS dictionary read with every character in its own CP932 code
// (cp932_map.h): the NEC-selected, IBM and NEC row 13 codes of one
// character all arrive as the one code that UTF-8 text and search words
// take, so that a word matches the character whichever code the file
// holds it in, in every kind of look-up. One two-byte code takes the place
// of another, so offsets are the file's own.
//
// Characters are told apart as the reader tells them: a lead byte and the
// byte behind it, carriage returns between them passed over (the reader
// drops them), counted afresh from each line feed. Only for regular files:
// the source reads with pread().
#pragma once

#include <cstdint>
#include <memory>

#include "platform/text_file.h"

namespace navu {

// Reads the open regular file `fd` (which the source closes) from its start.
std::unique_ptr<ByteSource> make_own_code_source(int fd);

}  // namespace navu
