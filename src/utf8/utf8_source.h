// SPDX-License-Identifier: MIT
// A dictionary in EUC-JP, ISO-2022-JP or UTF-16 as the CP932 text the
// reader reads: a ByteSource (platform/text_file.h) that converts the file
// as a whole as it goes, so that the reader meets the same bytes as in the
// file converted to CP932, carriage returns, NULs and 0x1A included, its
// characters taken as the platform's converter reads them (jis_map.h for
// the JIS codes). Characters CP932 has no code for, and bytes that are no
// valid text, arrive in their kept form (kept_character.h). A UTF-8
// dictionary is read where it lies instead (utf8_text_source.h); read this
// way too, it is the reference that tests hold that reading against.
//
// Offsets are those of the converted text. Memory stays small and flat:
// a block of the file, and one checkpoint (an offset of the converted text,
// the file offset it came from and the character set switched to there)
// per 256 KiB read, from which a seek converts again up to the offset
// asked for, and origin() finds where in the file an offset of the
// converted text came from.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/text_file.h"
#include "utf8/detect_encoding.h"

namespace navu {

// Reads the open file `fd` (which the source closes), stored in
// `encoding` (any but Shift_JIS), from the file offset `start` on.
std::unique_ptr<ByteSource> make_converting_source(int fd, std::int64_t start,
                                                   TextEncoding encoding);

// The same over bytes in memory, which must outlive the source.
std::unique_ptr<ByteSource> make_converting_memory_source(std::string_view bytes,
                                                          std::int64_t start,
                                                          TextEncoding encoding);

// Reads the open file `fd` (which the source closes) from the file offset
// `start` on: the byte order mark, if any, stays behind it.
std::unique_ptr<ByteSource> make_utf8_file_source(int fd, std::int64_t start);

// The same over bytes in memory, which must outlive the source.
std::unique_ptr<ByteSource> make_utf8_memory_source(std::string_view bytes, std::int64_t start);

// Converts UTF-8 text as the source does, into *out: for search words,
// which must take the same form as the text they are to be found in.
void convert_utf8_text(std::string_view utf8, std::string* out);

}  // namespace navu
