// SPDX-License-Identifier: MIT
// A file whose raw bytes become the text a reader reads one character at a
// time (UTF-8 read as CP932, say). A TextFile opened with a converter
// (text_file.h) looks at the raw bytes, maps them and counts its offsets in
// them, and converts only the pieces it hands out, each from a character's
// start; fast paths that look ahead see the raw bytes and can pass over
// stretches of them without converting anything.
//
// What the raw text must be for that, as UTF-8 is: a line feed, a carriage
// return, a NUL, 0x1A, "#" and "-" are each a character of one byte, found
// only as such (never inside another character), that converts to itself
// and to which no other character converts; a character begins behind every
// line feed. The converted text's characters are what image_size() tells;
// none of them holds one of those six bytes but the character itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace navu {

class TextConverter {
 public:
  // The most raw bytes of one character, and the most bytes it converts to.
  static constexpr std::size_t kLongestCharacter = 4;
  static constexpr std::size_t kLongestImage = 12;

  virtual ~TextConverter() = default;

  // Converts the character that begins at raw[0] (`size` > 0, at least
  // kLongestCharacter unless the text ends sooner): writes its converted
  // bytes, its image, to `image` (room for kLongestImage) and returns how
  // many; *used receives its raw length, at least 1.
  virtual std::size_t convert(const char* raw, std::size_t size, char* image,
                              std::size_t* used) = 0;

  // The length of the converted character that begins `text`, or 0 when
  // none can begin there (or the text ends inside it).
  virtual std::size_t image_size(std::string_view text) const = 0;

  // Appends to *forms every raw byte string that converts to `image`, one
  // converted character (image_size() bytes); none when nothing does.
  virtual void raw_forms(std::string_view image, std::vector<std::string>* forms) const = 0;
};

}  // namespace navu
