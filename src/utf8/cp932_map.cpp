// SPDX-License-Identifier: MIT
#include "utf8/cp932_map.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <mutex>
#include <string>
#include <vector>

#include "sjis/char_unit.h"
#include "utf8/utf8.h"

namespace navu {
namespace {

bool g_usable = false;
std::once_flag g_made;

// Converts `count` pieces of `input` (piece i begins at starts[i]; starts
// has count + 1 entries) as one run where it can, calling take(i, output)
// with the output of each piece that converts on its own terms, and
// `unit_size(output)` telling how long the output of one piece is. A piece
// the converter refuses is left out.
template <typename UnitSize, typename Take>
void convert_pieces(Converter* converter, const std::string& input,
                    const std::vector<std::size_t>& starts, UnitSize unit_size, Take take) {
  const std::size_t count = starts.size() - 1;
  std::vector<char> output(input.size() * 4 + 16);
  std::size_t piece = 0;
  while (piece < count) {
    const std::string_view rest(input.data() + starts[piece], input.size() - starts[piece]);
    ConvertResult result = convert(converter, rest, output.data(), output.size());
    // The pieces read whole, and their outputs one by one.
    std::size_t end = piece;
    while (end < count && starts[end + 1] - starts[piece] <= result.read) ++end;
    std::size_t at = 0;
    bool in_step = result.inexact == 0;
    for (std::size_t i = piece; i < end && in_step; ++i) {
      const std::size_t size = at < result.written ? unit_size(output.data() + at,
                                                                result.written - at)
                                                   : 0;
      if (size == 0) in_step = false;
      at += size;
    }
    if (!in_step || at != result.written) {
      // The outputs cannot be told apart: one piece at a time instead.
      for (std::size_t i = piece; i < end; ++i) {
        const std::string_view one(input.data() + starts[i], starts[i + 1] - starts[i]);
        char bytes[16];
        ConvertResult single = convert(converter, one, bytes, sizeof bytes);
        if (single.status == ConvertStatus::kDone && single.inexact == 0 && single.written > 0) {
          take(i, std::string_view(bytes, single.written));
        }
      }
    } else {
      at = 0;
      for (std::size_t i = piece; i < end; ++i) {
        const std::size_t size = unit_size(output.data() + at, result.written - at);
        take(i, std::string_view(output.data() + at, size));
        at += size;
      }
    }
    piece = end;
    if (result.status != ConvertStatus::kDone && piece < count) ++piece;  // refused
  }
}

std::size_t utf8_unit_size(const char* p, std::size_t n) {
  std::size_t size = 0;
  if (decode_utf8(std::string_view(p, n), &size) == kInvalidUtf8) return 0;
  return size;
}

std::size_t cp932_unit_size(const char* p, std::size_t n) {
  const std::size_t size = is_sjis_lead(static_cast<unsigned char>(p[0])) ? 2 : 1;
  return size <= n ? size : 0;
}

}  // namespace

void Cp932Encoder::make_table() {
  Converter from_cp932;
  Converter to_cp932;
  if (!open_converter(&from_cp932, Encoding::kUtf8, Encoding::kShiftJis)) return;
  if (!open_converter(&to_cp932, Encoding::kShiftJis, Encoding::kUtf8)) {
    close_converter(&from_cp932);
    return;
  }

  // Every CP932 code: the single bytes, then every lead and trail pair.
  std::string codes;
  std::vector<std::size_t> starts;
  codes.reserve(2 * 60 * 189 + 256);
  starts.reserve(60 * 189 + 256);
  for (unsigned byte = 0; byte < 0x100; ++byte) {
    if (is_sjis_lead(static_cast<unsigned char>(byte))) continue;
    starts.push_back(codes.size());
    codes.push_back(static_cast<char>(byte));
  }
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!is_sjis_lead(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      starts.push_back(codes.size());
      codes.push_back(static_cast<char>(lead));
      codes.push_back(static_cast<char>(trail));
    }
  }
  starts.push_back(codes.size());

  // The characters they stand for, each once, and the character of each
  // two-byte code.
  std::bitset<0x10000> seen;
  std::vector<std::uint32_t> characters;
  characters.reserve(starts.size());
  std::vector<std::pair<std::uint16_t, std::uint32_t>> pairs;
  pairs.reserve(starts.size());
  convert_pieces(&from_cp932, codes, starts, utf8_unit_size,
                 [&](std::size_t i, std::string_view utf8) {
                   std::size_t size = 0;
                   const std::int32_t c = decode_utf8(utf8, &size);
                   // Every character of CP932 lies below U+10000.
                   if (c == kInvalidUtf8 || size != utf8.size() || c >= 0x10000) return;
                   if (starts[i + 1] - starts[i] == 2) {
                     pairs.emplace_back(
                         static_cast<std::uint16_t>(
                             static_cast<unsigned char>(codes[starts[i]]) << 8 |
                             static_cast<unsigned char>(codes[starts[i] + 1])),
                         static_cast<std::uint32_t>(c));
                   }
                   if (seen.test(static_cast<std::size_t>(c))) return;
                   seen.set(static_cast<std::size_t>(c));
                   characters.push_back(static_cast<std::uint32_t>(c));
                 });
  // And the characters the converter maps one way only, so that every
  // character of a code is in the table.
  for (const std::uint32_t c : kOneWay) {
    if (!seen.test(c)) characters.push_back(c);
  }

  // What the converter makes of each of them on the way back; a character
  // it refuses has none.
  std::string text;
  std::vector<std::size_t> text_starts;
  text.reserve(3 * characters.size());
  text_starts.reserve(characters.size() + 1);
  for (std::uint32_t c : characters) {
    text_starts.push_back(text.size());
    append_utf8(&text, c);
    store(c, kNone);
  }
  text_starts.push_back(text.size());
  std::vector<CodeCharacter> found;
  found.reserve(characters.size());
  convert_pieces(&to_cp932, text, text_starts, cp932_unit_size,
                 [&](std::size_t i, std::string_view cp932) {
                   const std::uint32_t c = characters[i];
                   std::uint16_t code = static_cast<unsigned char>(cp932[0]);
                   if (cp932.size() == 2) {
                     code = static_cast<std::uint16_t>(code << 8 |
                                                       static_cast<unsigned char>(cp932[1]));
                   } else if (cp932.size() != 1) {
                     return;
                   }
                   store(c, code);
                   found.push_back({code, c});
                 });
  close_converter(&from_cp932);
  close_converter(&to_cp932);
  // By code, and by character within a code: counted out by the code's
  // first byte, each run then put in order.
  std::size_t first_byte[257] = {};
  for (const CodeCharacter& entry : found) ++first_byte[(entry.code >> 8) + 1];
  for (std::size_t b = 1; b <= 256; ++b) first_byte[b] += first_byte[b - 1];
  by_code_.resize(found.size());
  for (const CodeCharacter& entry : found) by_code_[first_byte[entry.code >> 8]++] = entry;
  for (std::size_t b = 0, from = 0; b < 256; from = first_byte[b++]) {
    std::sort(by_code_.begin() + static_cast<std::ptrdiff_t>(from),
              by_code_.begin() + static_cast<std::ptrdiff_t>(first_byte[b]),
              [](const CodeCharacter& x, const CodeCharacter& y) {
                return x.code != y.code ? x.code < y.code : x.character < y.character;
              });
  }
  // A two-byte code whose character takes another two-byte code of its own.
  for (const auto& [code, c] : pairs) {
    const std::uint16_t own = lookup(c);
    if (own < 0x100 || own >= kNone || own == code) continue;
    own_codes_[code] = own;
    twins_[own >> 3] = static_cast<std::uint8_t>(twins_[own >> 3] | 1u << (own & 7));
  }
  g_usable = true;
}

void Cp932Encoder::characters_of(std::uint16_t code, std::vector<std::uint32_t>* characters) {
  auto first = std::lower_bound(by_code_.begin(), by_code_.end(), code,
                                [](const CodeCharacter& entry, std::uint16_t c) { return entry.code < c; });
  for (; first != by_code_.end() && first->code == code; ++first) characters->push_back(first->character);
}

// Entries start as kUnknown (held as zero); the table's making fills in
// every character CP932 holds, and characters met later are filled in as
// the converter answers. Two threads that answer the same character write
// the same value.
std::atomic<std::uint16_t> Cp932Encoder::table_[0x10000];
std::vector<Cp932Encoder::CodeCharacter> Cp932Encoder::by_code_;
std::uint16_t Cp932Encoder::own_codes_[0x10000];
std::uint8_t Cp932Encoder::twins_[0x10000 / 8];

Cp932Encoder::~Cp932Encoder() {
  if (opened_) close_converter(&to_cp932_);
}

bool Cp932Encoder::usable() {
  std::call_once(g_made, &Cp932Encoder::make_table);
  return g_usable;
}

std::size_t Cp932Encoder::encode_slowly(std::uint32_t code_point, char* out) {
  std::uint16_t code = kUnknown;
  if (code_point >= 0x10000) {
    auto known = beyond_.find(code_point);
    if (known != beyond_.end()) code = known->second;
  }
  if (code == kUnknown) {
    if (!opened_) opened_ = open_converter(&to_cp932_, Encoding::kShiftJis, Encoding::kUtf8);
    code = kNone;
    if (opened_) {
      std::string utf8;
      append_utf8(&utf8, code_point);
      char bytes[16];
      ConvertResult result = convert(&to_cp932_, utf8, bytes, sizeof bytes);
      if (result.status == ConvertStatus::kDone && result.inexact == 0) {
        if (result.written == 1) {
          code = static_cast<unsigned char>(bytes[0]);
        } else if (result.written == 2 && is_sjis_lead(static_cast<unsigned char>(bytes[0]))) {
          code = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                            static_cast<unsigned char>(bytes[1]));
        }
      }
    }
    if (code_point < 0x10000) {
      store(code_point, code);
    } else {
      beyond_.emplace(code_point, code);
    }
  }
  if (code == kNone) return 0;
  if (code < 0x100) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code & 0xFF);
  return 2;
}

bool use_own_codes(char* text, std::size_t size) {
  bool twins = false;
  for (std::size_t at = 0; at < size;) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (!is_sjis_lead(lead) || at + 1 == size) {
      ++at;
      continue;
    }
    const std::uint16_t code =
        static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(text[at + 1]));
    const std::uint16_t own = Cp932Encoder::own_code(code);
    if (own != code) {
      text[at] = static_cast<char>(own >> 8);
      text[at + 1] = static_cast<char>(own & 0xFF);
    }
    twins |= Cp932Encoder::has_other_codes(own);
    at += 2;
  }
  return twins;
}

bool use_own_codes_in_word(char* word, std::size_t size) {
  bool may = false;
  for (std::size_t i = 0; i + 1 < size && !may; ++i) {
    const unsigned char lead = static_cast<unsigned char>(word[i]);
    const unsigned char trail = static_cast<unsigned char>(word[i + 1]);
    may = (lead == 0x81 && trail >= 0xBE) || lead == 0x87 || lead == 0xED || lead == 0xEE ||
          (lead >= 0xFA && lead <= 0xFC);
  }
  if (!may) return false;
  Cp932Encoder encoder;
  return encoder.usable() && use_own_codes(word, size);
}

}  // namespace navu
