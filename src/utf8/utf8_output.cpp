// SPDX-License-Identifier: MIT
#include "utf8/utf8_output.h"

#include <cstddef>

#include "sjis/char_unit.h"
#include "utf8/kept_character.h"
#include "utf8/utf8.h"

namespace navu {
namespace {

bool is_sjis_trail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// How many bytes the U+FFFD for an unreadable sequence at the start of
// `text` stands for: a lead byte and a trail byte that make no character
// together go as one, and so does a kept character cut short (a piece
// ended inside it); any other byte goes alone, so that a lead byte
// followed by, say, an ASCII letter keeps the letter.
std::size_t unreadable_size(std::string_view text) {
  if (static_cast<unsigned char>(text[0]) == kKeptMark) {
    std::size_t n = 1;
    while (n < text.size() && n < kKeptSize && read_kept_digit(text[n])) ++n;
    return n;
  }
  if (text.size() >= 2 && is_sjis_lead(static_cast<unsigned char>(text[0])) &&
      is_sjis_trail(static_cast<unsigned char>(text[1]))) {
    return 2;
  }
  return 1;
}

// Converts Shift_JIS text to UTF-8, handing the bytes to emit. A kept
// character (from a UTF-8 dictionary) becomes itself again; any other byte
// sequence that is not valid CP932 becomes one U+FFFD.
template <typename Emit>
void convert_shift_jis(Converter* from_shift_jis, std::string_view text, Emit emit) {
  // CP932 turns into at most three UTF-8 bytes per byte, so every turn
  // converts at least one character.
  char buffer[4096];
  while (!text.empty()) {
    ConvertResult converted = convert(from_shift_jis, text, buffer, sizeof buffer);
    emit(std::string_view(buffer, converted.written));
    text.remove_prefix(converted.read);
    switch (converted.status) {
      case ConvertStatus::kDone:
        return;
      case ConvertStatus::kOutputFull:
        break;
      case ConvertStatus::kInvalid:
      case ConvertStatus::kIncomplete:
        if (const std::int32_t kept = read_kept(text); kept >= 0) {
          std::string character;
          append_kept_as_utf8(&character, static_cast<std::uint32_t>(kept));
          emit(character);
          text.remove_prefix(kKeptSize);
          break;
        }
        emit(kReplacementCharacter);
        text.remove_prefix(unreadable_size(text));
        break;
    }
  }
}

}  // namespace

void append_shift_jis_as_utf8(std::string* out, Converter* from_shift_jis, std::string_view text) {
  convert_shift_jis(from_shift_jis, text, [out](std::string_view bytes) { out->append(bytes); });
}

}  // namespace navu
