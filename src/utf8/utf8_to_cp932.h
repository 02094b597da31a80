// SPDX-License-Identifier: MIT
// UTF-8 text as the CP932 text the reader reads, one character at a time
// (platform/text_converter.h), for reading a UTF-8 dictionary where it lies:
// a character CP932 holds becomes its code, as the platform's converter
// gives it (cp932_map.h); any other character, and each byte that is no
// valid UTF-8, becomes its kept form (kept_character.h). So the converted
// text is byte for byte what the file converted to CP932 as a whole would
// be, and the converted characters are CP932's single bytes and two-byte
// codes and the kept forms.
//
// raw_forms() goes the other way, for finding converted text in the raw
// bytes: the UTF-8 of every character that takes a code, of a kept
// character, or the byte a kept form stands for.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_converter.h"
#include "utf8/cp932_map.h"

namespace navu {

class Utf8ToCp932 final : public TextConverter {
 public:
  Utf8ToCp932();

  std::size_t convert(const char* raw, std::size_t size, char* image, std::size_t* used) override;
  std::size_t image_size(std::string_view text) const override;
  void raw_forms(std::string_view image, std::vector<std::string>* forms) const override;

 private:
  Cp932Encoder encoder_;
};

}  // namespace navu
