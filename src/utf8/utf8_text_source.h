// SPDX-License-Identifier: MIT
// A UTF-8 dictionary read where it lies: a ByteSource (platform/text_file.h)
// that hands the reader the file's own bytes, behind its byte order mark,
// with the converter of utf8_to_cp932.h. The reader then maps the file,
// counts offsets in its bytes (from `start`; origin() adds it back), and
// converts only the pieces it reads, so that fast paths can pass over the
// rest unconverted.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/text_file.h"

namespace navu {

// Reads the open regular file `fd` (which the source closes) from the file
// offset `start` on.
std::unique_ptr<ByteSource> make_utf8_text_source(int fd, std::int64_t start);

}  // namespace navu
