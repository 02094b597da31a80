// SPDX-License-Identifier: MIT
// Characters to CP932, as the platform's converter (converter.h) converts
// them, for converting whole files fast: a table of the characters that
// CP932 holds, made once from the converter by converting every CP932 code
// to UTF-8 and those characters back; any other character is asked of the
// converter the first time it is met. The answer is always the converter's
// own: a character it turns into CP932 gets those bytes, one it refuses
// gets none. Safe to use from several threads at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "utf8/converter.h"

namespace navu {

class Cp932Encoder {
 public:
  Cp932Encoder() = default;
  Cp932Encoder(const Cp932Encoder&) = delete;
  Cp932Encoder& operator=(const Cp932Encoder&) = delete;
  ~Cp932Encoder();

  // Whether the platform converts between UTF-8 and CP932 at all. Makes the
  // table on the first call in the process.
  bool usable();

  // Writes the CP932 bytes of `code_point` (1 or 2 of them) into `out` and
  // returns how many; 0 when CP932 has no such character.
  std::size_t encode(std::uint32_t code_point, char* out) {
    if (code_point < 0x10000) {
      const std::uint16_t code = lookup(code_point);
      if (code < 0x100) {
        out[0] = static_cast<char>(code);
        return 1;
      }
      if (code < kNone) {
        out[0] = static_cast<char>(code >> 8);
        out[1] = static_cast<char>(code & 0xFF);
        return 2;
      }
      if (code == kNone) return 0;
    }
    return encode_slowly(code_point, out);
  }

  // Table entries: a CP932 code (below 0x100 a single byte), or these.
  static constexpr std::uint16_t kNone = 0xFFFE;
  static constexpr std::uint16_t kUnknown = 0xFFFF;

  // The table's entry for a code point below U+10000, for loops that look
  // characters up themselves; kUnknown entries go to encode().
  static std::uint16_t entry(std::uint32_t code_point) { return lookup(code_point); }

  // Some characters have more than one CP932 code: the NEC-selected IBM
  // extensions (0xED, 0xEE) and the IBM extensions (0xFA to 0xFC) hold the
  // same kanji, NEC row 13 (0x87) and the IBM extensions hold symbols of
  // JIS row 2 (0x81) too. A character's own code is the one the converter
  // gives it, which UTF-8 text and search words take. own_code() is that
  // of the two-byte `code`'s character (`code` itself when it is its own,
  // or no character), and has_other_codes() tells whether the character
  // whose own code is `own` has any other. Valid after usable().
  static std::uint16_t own_code(std::uint16_t code) {
    const std::uint16_t own = own_codes_[code];
    return own == 0 ? code : own;
  }
  static bool has_other_codes(std::uint16_t own) { return (twins_[own >> 3] >> (own & 7)) & 1; }

  // Appends every character that encode() turns into `code` (below 0x100 a
  // single byte), in code point order: the one that converts back to it,
  // and those the converter maps to it one way only (kOneWay). Valid after
  // usable().
  static void characters_of(std::uint16_t code, std::vector<std::uint32_t>* characters);

  // The characters the platform's converter is known to turn into CP932
  // one way only (glibc: ¢ £ ¥ ¬ — ‖ ‾ − 〜). A converter that maps others
  // so breaks characters_of(); a test enumerates them all.
  static constexpr std::uint32_t kOneWay[] = {0x00A2, 0x00A3, 0x00A5, 0x00AC, 0x2014,
                                              0x2016, 0x203E, 0x2212, 0x301C};

 private:
  // Entries are held as the code xor kUnknown, so that the table begins
  // as kUnknown throughout without a write.
  static std::uint16_t lookup(std::uint32_t code_point) {
    return table_[code_point].load(std::memory_order_relaxed) ^ kUnknown;
  }
  static void store(std::uint32_t code_point, std::uint16_t code) {
    table_[code_point].store(code ^ kUnknown, std::memory_order_relaxed);
  }
  std::size_t encode_slowly(std::uint32_t code_point, char* out);
  static void make_table();

  // characters_of()'s answers: (code, character) by code, made with the
  // table, before any scan takes the pages it needs.
  struct CodeCharacter {
    std::uint16_t code;
    std::uint32_t character;
  };
  static std::vector<CodeCharacter> by_code_;

  static std::atomic<std::uint16_t> table_[0x10000];
  static std::uint16_t own_codes_[0x10000];  // 0: the code is its own
  static std::uint8_t twins_[0x10000 / 8];   // own codes that have others

  Converter to_cp932_;
  bool opened_ = false;
  std::unordered_map<std::uint32_t, std::uint16_t> beyond_;  // answers above U+FFFF
};

// Turns every two-byte character of the Shift_JIS `text` into its own
// code, in place (one code for another, of the same length). Returns
// whether the text holds a character that has other codes. Valid after
// Cp932Encoder::usable().
bool use_own_codes(char* text, std::size_t size);

// use_own_codes() for a search word, without making the table when no
// character of it can have other codes (none is led by 0x81 with a second
// byte from 0xBE, by 0x87, 0xED, 0xEE or 0xFA to 0xFC).
bool use_own_codes_in_word(char* word, std::size_t size);

}  // namespace navu
