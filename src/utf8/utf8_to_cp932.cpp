// SPDX-License-Identifier: MIT
#include "utf8/utf8_to_cp932.h"

#include <atomic>

#include "sjis/char_unit.h"
#include "utf8/kept_character.h"
#include "utf8/utf8.h"

namespace navu {

// Turns UTF-8 into CP932 one character per call and back again. convert() tries ASCII first, then
// a direct table lookup for three-byte characters, then full decoding, and writes a kept form of
// fixed size when there is no code or the bytes are invalid. image_size() tells from the first
// byte how long a piece of that output is, and raw_forms() turns one such piece back into UTF-8 or
// the invalid byte.
Utf8ToCp932::Utf8ToCp932() { encoder_.usable(); }

// The first byte is read before size is looked at, so size must be at least 1, and image needs
// room for kKeptSize bytes.
std::size_t Utf8ToCp932::convert(const char* raw, std::size_t size, char* image,
                                 std::size_t* used) {
  const auto b0 = static_cast<unsigned char>(raw[0]);
  if (b0 < 0x80) {
    image[0] = raw[0];
    *used = 1;
    return 1;
  }
  // Three-byte characters with a code in the table, most of Japanese text,
  // straight from it; anything else the careful way.
  if ((b0 & 0xF0) == 0xE0 && size >= 3) {
    const auto b1 = static_cast<unsigned char>(raw[1]);
    const auto b2 = static_cast<unsigned char>(raw[2]);
    // For E3 81 82 this gives 0x3000 | 0x40 | 0x02 = 0x3042. The masks keep c within 0xFFFF even
    // when the later bytes are no continuation bytes, which is checked only below.
    const unsigned c = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
    const std::uint16_t code = Cp932Encoder::entry(c);
    // Overlong forms and surrogates have no entry but kUnknown.
    if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && c >= 0x800 && code < Cp932Encoder::kNone) {
      *used = 3;
      if (code < 0x100) {
        image[0] = static_cast<char>(code);
        return 1;
      }
      // The lead byte goes first: 0x82A0 is written as 0x82, 0xA0.
      image[0] = static_cast<char>(code >> 8);
      image[1] = static_cast<char>(code & 0xFF);
      return 2;
    }
  }
  std::size_t length = 0;
  const std::int32_t c = decode_utf8(std::string_view(raw, size), &length);
  *used = length;
  if (c == kInvalidUtf8) {
    // The base sets invalid bytes apart from characters; raw_forms() subtracts it to get the byte
    // back.
    write_kept(kKeptInvalidBase + b0, image);
    return kKeptSize;
  }
  const std::size_t written = encoder_.encode(static_cast<std::uint32_t>(c), image);
  if (written != 0) return written;
  write_kept(static_cast<std::uint32_t>(c), image);
  return kKeptSize;
}

std::size_t Utf8ToCp932::image_size(std::string_view text) const {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 == kKeptMark) return read_kept(text) >= 0 ? kKeptSize : 0;
  // A two-byte code cut off after its lead byte gives 0, as an empty text does.
  if (is_sjis_lead(b0)) return text.size() >= 2 ? 2 : 0;
  return 1;
}

void Utf8ToCp932::raw_forms(std::string_view image, std::vector<std::string>* forms) const {
  if (image.size() == kKeptSize) {
    const std::int32_t value = read_kept(image);
    if (value < 0) return;
    if (static_cast<std::uint32_t>(value) >= kKeptInvalidBase) {
      forms->push_back(std::string(1, static_cast<char>(value - kKeptInvalidBase)));
      return;
    }
    std::string utf8;
    append_utf8(&utf8, static_cast<std::uint32_t>(value));
    forms->push_back(utf8);
    return;
  }
  if (image.empty() || image.size() > 2) return;
  std::uint16_t code = static_cast<unsigned char>(image[0]);
  if (image.size() == 2) code = static_cast<std::uint16_t>(code << 8 | static_cast<unsigned char>(image[1]));
  std::vector<std::uint32_t> characters;
  Cp932Encoder::characters_of(code, &characters);
  for (const std::uint32_t c : characters) {
    std::string utf8;
    append_utf8(&utf8, c);
    forms->push_back(utf8);
  }
}

}  // namespace navu
