// SPDX-License-Identifier: MIT
#include "utf8/detect_encoding.h"

#include <cstdint>

#include "sjis/char_unit.h"
#include "utf8/utf8.h"

namespace navu {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// NULs in the pattern of UTF-16 or UTF-32 text of which a good part is
// ASCII (line ends, blanks, "#", brackets): `period` 2 or 4.
bool nul_pattern(std::string_view block, std::size_t period) {
  const std::size_t units = block.size() / period;
  if (units < 2) return false;
  // For each place in the unit, how many units hold a NUL there (counted
  // a place at a time, without a division per byte).
  std::size_t nuls[4] = {0, 0, 0, 0};
  for (std::size_t place = 0; place < period; ++place) {
    std::size_t count = 0;
    for (std::size_t i = place; i < units * period; i += period) count += block[i] == '\0';
    nuls[place] = count;
  }
  if (period == 2) {
    // One side NUL in at least a quarter of the units, the other hardly.
    const std::size_t high = nuls[0] > nuls[1] ? nuls[0] : nuls[1];
    const std::size_t low = nuls[0] > nuls[1] ? nuls[1] : nuls[0];
    return high * 4 >= units && low * 16 <= high;
  }
  // Little or big endian: the two high bytes NUL in most units, the low
  // byte hardly ever.
  const bool little = nuls[2] * 10 >= units * 9 && nuls[3] * 10 >= units * 9 &&
                      nuls[0] * 10 < units;
  const bool big = nuls[0] * 10 >= units * 9 && nuls[1] * 10 >= units * 9 &&
                   nuls[3] * 10 < units;
  return little || big;
}

bool is_control(unsigned char byte) {
  if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == 0x1A ||
      byte == 0x1B) {
    return false;
  }
  return byte < 0x20 || byte == 0x7F;
}

// How plausible the block is as UTF-8: of its multi-byte characters, the
// share (in 1/1024) that fall where Japanese text and its punctuation
// live. -1 when the block is not valid UTF-8 or holds no multi-byte
// character.
int utf8_plausibility(std::string_view block, bool whole_file) {
  std::size_t multi = 0;
  std::size_t likely = 0;
  for (std::size_t at = 0, size = 0; at < block.size(); at += size) {
    const std::int32_t c = decode_utf8(block.substr(at), &size);
    if (c == kInvalidUtf8) {
      // A character cut off by the end of the block is no fault.
      if (!whole_file && block.size() - at < 4) {
        const unsigned char first = static_cast<unsigned char>(block[at]);
        if (first >= 0xC2 && first <= 0xF4) break;
      }
      return -1;
    }
    if (size == 1) continue;
    ++multi;
    if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x2000 && c <= 0x27BF) ||
        (c >= 0x00A0 && c <= 0x024F) || (c >= 0x0370 && c <= 0x04FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || c >= 0x1F000) {
      ++likely;
    }
  }
  if (multi == 0) return -1;
  return static_cast<int>(likely * 1024 / multi);
}

// The same for Shift_JIS: of its two-byte characters, the share that are
// punctuation, kana, Latin or Greek letters or first-level kanji; -1 when
// the block is no well-formed Shift_JIS.
int shift_jis_plausibility(std::string_view block, bool whole_file) {
  std::size_t pairs = 0;
  std::size_t likely = 0;
  for (std::size_t at = 0; at < block.size();) {
    const unsigned char first = static_cast<unsigned char>(block[at]);
    if (!is_sjis_lead(first)) {
      if (first == 0x80 || first == 0xA0 || first >= 0xFD) return -1;
      ++at;
      continue;
    }
    if (at + 1 == block.size()) {
      if (whole_file) return -1;
      break;
    }
    const unsigned char second = static_cast<unsigned char>(block[at + 1]);
    if (second < 0x40 || second == 0x7F || second > 0xFC) return -1;
    ++pairs;
    const unsigned code = first << 8 | second;
    if ((code >= 0x8140 && code <= 0x84BE) || (code >= 0x889F && code <= 0x9872)) ++likely;
    at += 2;
  }
  if (pairs == 0) return 0;
  return static_cast<int>(likely * 1024 / pairs);
}

}  // namespace

Detection detect_encoding(std::string_view block, bool whole_file) {
  Detection detection;
  if (starts_with(block, "\xEF\xBB\xBF")) {
    detection.encoding = DetectedEncoding::kUtf8;
    detection.mark_size = 3;
    return detection;
  }
  if (starts_with(block, std::string_view("\xFF\xFE\0\0", 4)) ||
      starts_with(block, std::string_view("\0\0\xFE\xFF", 4))) {
    detection.encoding = DetectedEncoding::kUtf32;
    detection.mark_size = 4;
    return detection;
  }
  if (starts_with(block, "\xFF\xFE") || starts_with(block, "\xFE\xFF")) {
    detection.encoding = DetectedEncoding::kUtf16;
    detection.mark_size = 2;
    return detection;
  }
  if (nul_pattern(block, 4)) {
    detection.encoding = DetectedEncoding::kUtf32;
    return detection;
  }
  if (nul_pattern(block, 2)) {
    detection.encoding = DetectedEncoding::kUtf16;
    return detection;
  }

  // A text dictionary may hold a stray control byte or NUL; a binary file
  // is full of them, and holds a 0x1A soon, behind which a text file would
  // have no more text: the whole block counts. A small file is judged by
  // its NULs alone.
  std::size_t controls = 0;
  std::size_t nuls = 0;
  for (char c : block) {
    controls += is_control(static_cast<unsigned char>(c)) ? 1 : 0;
    nuls += c == '\0' ? 1 : 0;
  }
  if ((block.size() >= 512 && controls * 16 > block.size()) || nuls * 8 > block.size()) {
    detection.encoding = DetectedEncoding::kBinary;
    return detection;
  }

  // What the reader sees ends at the first 0x1A.
  const std::size_t mark = block.find('\x1A');
  const std::string_view text = block.substr(0, mark);
  const bool text_whole = whole_file || mark != std::string_view::npos;
  const int as_utf8 = utf8_plausibility(text, text_whole);
  if (as_utf8 >= 0 && as_utf8 >= shift_jis_plausibility(text, text_whole)) {
    detection.encoding = DetectedEncoding::kUtf8;
  }
  return detection;
}

}  // namespace navu
