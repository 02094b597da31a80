// SPDX-License-Identifier: MIT
// Telling a dictionary's encoding from its first block of bytes.
//
// - A byte order mark says it: UTF-8, UTF-16 or UTF-32.
// - NUL bytes in a pattern of two or four (every other byte, or three of
//   four) mean UTF-16 or UTF-32 without a mark.
// - Many control bytes other than 0x1A (more than one in 16 of at least
//   512 bytes), or NULs in more than one byte in 8, mean a binary file.
// - Text that is valid UTF-8, holds multi-byte sequences and reads less
//   plausibly as Shift_JIS (CP932) than as UTF-8 is UTF-8.
// - Anything else is Shift_JIS, as it always was.
#pragma once

#include <cstddef>
#include <string_view>

namespace navu {

// How many bytes from the start of a file are looked at.
constexpr std::size_t kDetectionBlock = 64 * 1024;

enum class DetectedEncoding {
  kShiftJis,
  kUtf8,
  kUtf16,
  kUtf32,
  kBinary,
};

struct Detection {
  DetectedEncoding encoding = DetectedEncoding::kShiftJis;
  std::size_t mark_size = 0;  // bytes of the byte order mark at the start
};

// `block` is the file's first bytes (kDetectionBlock of them, or the whole
// file when it is shorter); `whole_file` says that the file ends there.
Detection detect_encoding(std::string_view block, bool whole_file);

}  // namespace navu
