// SPDX-License-Identifier: MIT
// A UTF-8 dictionary as the CP932 text the reader reads: a ByteSource
// (platform/text_file.h) that converts the file as it goes, so that the
// reader meets the same bytes as in the file converted to CP932, carriage
// returns, NULs and 0x1A included. Characters CP932 has no code for, and
// bytes that are no valid UTF-8, arrive in their kept form
// (kept_character.h). EUC-JP, ISO-2022-JP and UTF-16 dictionaries are read
// the same way, their characters taken as the platform's converter reads
// them (jis_map.h for the JIS codes).
//
// Offsets are those of the converted text. Memory stays small and flat:
// a block of the file, and one checkpoint (an offset of the converted text,
// the file offset it came from and the character set switched to there)
// per 256 KiB read, from which a seek converts again up to the offset
// asked for, and origin() finds where in the file an offset of the
// converted text came from.
#pragma once

#include <cstdint>
#include <functional>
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

// A place in the converted text and the file offset of the character it
// begins with. The source keeps one per kUtf8CheckpointSpacing bytes of
// text, the first at {0, start}.
struct Utf8Checkpoint {
  std::int64_t out;  // offset in the converted text
  std::int64_t raw;  // offset in the file
};
constexpr std::int64_t kUtf8CheckpointSpacing = 256 * 1024;

// Converts the open file `fd` (which stays open) from `start` to its end as
// the source does, handing the text to `write` in blocks, and sets
// *checkpoints to the source's. False when `write` refuses a block.
bool convert_utf8_file(int fd, std::int64_t start,
                       const std::function<bool(std::string_view)>& write,
                       std::vector<Utf8Checkpoint>* checkpoints);

// A source that reads text convert_utf8_file() made, kept in the open file
// `copy` at [text_start, text_start + text_size), with origin() counted
// from its checkpoints over the UTF-8 file `fd`. It closes both files. It
// tells where the text lies (ByteSource::in_file), so that the reader
// maps the copy and reads the text in place where it can.
std::unique_ptr<ByteSource> make_converted_copy_source(int copy, std::int64_t text_start,
                                                       std::int64_t text_size, int fd,
                                                       std::vector<Utf8Checkpoint> checkpoints);

// Converts UTF-8 text as the source does, into *out: for search words,
// which must take the same form as the text they are to be found in.
void convert_utf8_text(std::string_view utf8, std::string* out);

}  // namespace navu
