// SPDX-License-Identifier: MIT
// The search word of navu-utf8: it arrives in UTF-8 and is looked up in
// Shift_JIS, so it is converted character by character, and the first
// character that cannot be converted is named in the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utf8/converter.h"

namespace navu {

enum class WordStatus {
  kConverted,
  kInvalidUtf8,        // the word is not valid UTF-8
  kNotRepresentable,   // a character has no Shift_JIS equivalent
};

struct WordConversion {
  WordStatus status = WordStatus::kConverted;
  std::size_t offset = 0;        // where the offending bytes begin in the word
  std::string_view character;    // kNotRepresentable: the character, in UTF-8
  std::int32_t code_point = 0;   // kNotRepresentable: its code point
};

// What becomes of a character that Shift_JIS cannot represent: the word
// is refused, or the character is put in its kept form (kept_character.h),
// in which UTF-8 dictionaries hold it, so that it finds itself there.
enum class Unrepresentable {
  kRefuse,
  kKeep,
};

// Converts a UTF-8 word to Shift_JIS with `to_shift_jis` (a converter from
// UTF-8 to Shift_JIS) into *shift_jis. A word that is not valid UTF-8 is
// reported as such before any character is converted.
WordConversion convert_search_word(Converter* to_shift_jis, std::string_view word,
                                   std::string* shift_jis,
                                   Unrepresentable unrepresentable = Unrepresentable::kRefuse);

// The message for a word that could not be converted, without a line feed.
std::string describe_word_problem(std::string_view program, std::string_view word,
                                  const WordConversion& conversion);

}  // namespace navu
