// SPDX-License-Identifier: MIT
#include "utf8/cp932_map.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "sjis/char_unit.h"
#include "utf8/utf8.h"

namespace navu {
namespace {

bool g_usable = false;
std::uint64_t g_fingerprint = 0;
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
  for (auto& entry : table_) entry.store(Cp932Encoder::kUnknown, std::memory_order_relaxed);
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
  std::vector<bool> seen(0x110000, false);
  std::vector<std::uint32_t> characters;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> pairs;
  convert_pieces(&from_cp932, codes, starts, utf8_unit_size,
                 [&](std::size_t i, std::string_view utf8) {
                   std::size_t size = 0;
                   const std::int32_t c = decode_utf8(utf8, &size);
                   if (c == kInvalidUtf8 || size != utf8.size()) return;
                   if (starts[i + 1] - starts[i] == 2) {
                     pairs.emplace_back(
                         static_cast<std::uint16_t>(
                             static_cast<unsigned char>(codes[starts[i]]) << 8 |
                             static_cast<unsigned char>(codes[starts[i] + 1])),
                         static_cast<std::uint32_t>(c));
                   }
                   if (seen[c]) return;
                   seen[c] = true;
                   characters.push_back(static_cast<std::uint32_t>(c));
                 });

  // And what the converter makes of each of them on the way back.
  std::string text;
  std::vector<std::size_t> text_starts;
  for (std::uint32_t c : characters) {
    text_starts.push_back(text.size());
    append_utf8(&text, c);
  }
  text_starts.push_back(text.size());
  for (std::uint32_t c : characters) {
    if (c < 0x10000) table_[c].store(Cp932Encoder::kNone, std::memory_order_relaxed);
  }
  convert_pieces(&to_cp932, text, text_starts, cp932_unit_size,
                 [&](std::size_t i, std::string_view cp932) {
                   const std::uint32_t c = characters[i];
                   if (c >= 0x10000) return;
                   std::uint16_t code = static_cast<unsigned char>(cp932[0]);
                   if (cp932.size() == 2) {
                     code = static_cast<std::uint16_t>(code << 8 |
                                                       static_cast<unsigned char>(cp932[1]));
                   } else if (cp932.size() != 1) {
                     return;
                   }
                   table_[c].store(code, std::memory_order_relaxed);
                 });
  close_converter(&from_cp932);
  close_converter(&to_cp932);
  // A two-byte code whose character takes another two-byte code of its own.
  for (const auto& [code, c] : pairs) {
    if (c >= 0x10000) continue;
    const std::uint16_t own = table_[c].load(std::memory_order_relaxed);
    if (own < 0x100 || own >= kNone || own == code) continue;
    own_codes_[code] = own;
    twins_[own >> 3] = static_cast<std::uint8_t>(twins_[own >> 3] | 1u << (own & 7));
  }
  // FNV-1a over every entry, before any character met later fills in more.
  std::uint64_t digest = 0xcbf29ce484222325ULL;
  for (const auto& entry : table_) {
    const std::uint16_t code = entry.load(std::memory_order_relaxed);
    digest = (digest ^ (code & 0xFF)) * 0x100000001b3ULL;
    digest = (digest ^ (code >> 8)) * 0x100000001b3ULL;
  }
  g_fingerprint = digest;
  g_usable = true;
}

std::uint64_t Cp932Encoder::fingerprint() { return g_fingerprint; }

const std::vector<std::uint32_t>& Cp932Encoder::characters_of(std::uint16_t code) {
  static const std::vector<std::vector<std::uint32_t>> inverse = [] {
    std::vector<std::vector<std::uint32_t>> by_code(0x10000);
    Cp932Encoder encoder;
    if (!encoder.usable()) return by_code;
    // The one-way characters are asked of the converter, which fills in
    // their entries; every character that converts back is there already.
    for (const std::uint32_t c : kOneWay) {
      char bytes[2];
      encoder.encode(c, bytes);
    }
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
      const std::uint16_t entry = table_[c].load(std::memory_order_relaxed);
      if (entry < kNone) by_code[entry].push_back(c);
    }
    return by_code;
  }();
  return inverse[code];
}

// Entries start as kUnknown; the table's making fills in every character
// CP932 holds, and characters met later are filled in as the converter
// answers. Two threads that answer the same character write the same value.
std::atomic<std::uint16_t> Cp932Encoder::table_[0x10000];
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
      table_[code_point].store(code, std::memory_order_relaxed);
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
