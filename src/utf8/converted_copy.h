// SPDX-License-Identifier: MIT
// Converted copies of UTF-8 dictionaries, kept on disk so that a look-up
// after the first reads CP932 text as fast as in a Shift_JIS file instead
// of converting the whole file again.
//
// A copy lives in the cache folder, $XDG_CACHE_HOME/navu (by default
// ~/.cache/navu), one per dictionary file, named by the file's device and
// inode. It holds a header, the converted text, and the converting source's
// checkpoints (utf8_source.h), so that offsets of the text are turned back
// into offsets of the UTF-8 file as before. The reader maps the copy and
// reads its text in place, as it does a Shift_JIS file, offsets counted
// from the text's start. The header names what the copy was made from:
// the file's device, inode, size, modification and change times
// (nanoseconds), where its text begins, the copy's format and the
// converter's fingerprint; a copy that differs in any of these, is cut
// short, fails its checksum, or whose text does not match the file where
// it is sampled, is not used.
//
// A copy is written to a file of its own and renamed into place only once
// it is complete and on disk, so that readers never see a part of one and
// writers at the same time cannot spoil each other's. A file changed less
// than kSettleSeconds ago is not copied: a change within the granularity
// of its timestamps could not be told from the state the copy was made of.
//
// Whenever no copy can be used or made (NAVU_CACHE=0, no home, a folder
// that cannot be made or written, a full disk), the caller converts as it
// reads; nothing is reported.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/text_file.h"

namespace navu {

// How long a file must have stayed unchanged before it is copied.
constexpr int kSettleSeconds = 2;

// The folder copies are kept in, from the environment: empty when
// NAVU_CACHE is "0", "no", "off" or "false", or when there is no absolute
// $XDG_CACHE_HOME and no absolute $HOME.
std::string converted_copy_folder();

// A source that reads the converted copy of the UTF-8 file open as `fd`
// (`info` its fstat, `start` where its text begins, behind a byte order
// mark). When there is no sound copy, the file is converted as it is read
// until a read goes on beyond its start, follows a seek or reaches the end
// of a small file (reading only the preamble of a large one, as a listing
// does, makes no copy); the copy is made then and read from there on. On success the source owns `fd`; on nullptr `fd` is left to the
// caller, who converts as it reads.
std::unique_ptr<ByteSource> open_converted_copy(int fd, const struct stat& info,
                                                std::int64_t start, const std::string& folder);

// The name of the copy of the file `info` describes, inside `folder`.
std::string converted_copy_path(const std::string& folder, const struct stat& info);

}  // namespace navu
