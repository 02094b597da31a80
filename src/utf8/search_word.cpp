// SPDX-License-Identifier: MIT
#include "utf8/search_word.h"

#include <cstdio>

#include "utf8/kept_character.h"
#include "utf8/utf8.h"

namespace navu {
namespace {

// Whether every byte of the word reads as Shift_JIS, with at least one
// character beyond ASCII, and none of it as a UTF-8 character beyond ASCII
// (then the word is UTF-8 with a mistake in it).
bool reads_as_shift_jis(std::string_view word) {
  for (std::size_t i = 0, size = 0; i < word.size(); ++i) {
    if (static_cast<unsigned char>(word[i]) >= 0x80 &&
        decode_utf8(word.substr(i), &size) != kInvalidUtf8) {
      return false;
    }
  }
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(word[i]);
    if (byte < 0x80) continue;
    beyond_ascii = true;
    if (byte >= 0xA1 && byte <= 0xDF) continue;  // half-width katakana
    const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    if (!lead || i + 1 == word.size()) return false;
    const unsigned char trail = static_cast<unsigned char>(word[++i]);
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
  }
  return beyond_ascii;
}

}  // namespace

WordConversion convert_search_word(Converter* to_shift_jis, std::string_view word,
                                   std::string* shift_jis, Unrepresentable unrepresentable) {
  WordConversion result;
  for (std::size_t at = 0, size = 0; at < word.size(); at += size) {
    if (decode_utf8(word.substr(at), &size) == kInvalidUtf8) {
      result.status = WordStatus::kInvalidUtf8;
      result.offset = at;
      return result;
    }
  }

  shift_jis->clear();
  // The first pass has accepted every character, so decoding cannot fail here and `size` always
  // covers a whole one.
  for (std::size_t at = 0, size = 0; at < word.size(); at += size) {
    const std::int32_t code_point = decode_utf8(word.substr(at), &size);
    const std::string_view character = word.substr(at, size);
    char bytes[16];
    ConvertResult converted = convert(to_shift_jis, character, bytes, sizeof bytes);
    // A platform that puts a stand-in in place of a missing character says
    // so through `inexact`; looking up the stand-in would be wrong too.
    if (converted.status != ConvertStatus::kDone || converted.inexact != 0) {
      if (unrepresentable == Unrepresentable::kKeep) {
        append_kept(shift_jis, static_cast<std::uint32_t>(code_point));
        continue;
      }
      result.status = WordStatus::kNotRepresentable;
      // On refusal *shift_jis still holds the characters converted so far, so callers must go by
      // the status.
      result.offset = at;
      result.character = character;
      result.code_point = code_point;
      return result;
    }
    shift_jis->append(bytes, converted.written);
  }
  return result;
}

std::string describe_word_problem(std::string_view program, std::string_view word,
                                  const WordConversion& conversion) {
  std::string message(program);
  char detail[64];
  switch (conversion.status) {
    case WordStatus::kConverted:
      break;
    case WordStatus::kInvalidUtf8:
      std::snprintf(detail, sizeof detail, " (byte 0x%02X at offset %zu)",
                    static_cast<unsigned char>(word[conversion.offset]), conversion.offset);
      message += ": the search word is not valid UTF-8";
      message += detail;
      if (reads_as_shift_jis(word)) {
        message += "; it reads as Shift_JIS: navu takes Shift_JIS words, navu-utf8 UTF-8 ones";
      }
      break;
    case WordStatus::kNotRepresentable:
      std::snprintf(detail, sizeof detail, "U+%04X", static_cast<unsigned>(conversion.code_point));
      message += ": the search word holds \"";
      message += conversion.character;
      message += "\" (";
      message += detail;
      message += "), which Shift_JIS cannot represent";
      break;
  }
  return message;
}

}  // namespace navu
