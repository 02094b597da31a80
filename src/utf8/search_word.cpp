// SPDX-License-Identifier: MIT
#include "utf8/search_word.h"

#include <cstdio>

#include "utf8/kept_character.h"
#include "utf8/utf8.h"

namespace navu {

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
