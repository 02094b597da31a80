// SPDX-License-Identifier: MIT
#include "utf8/detect_encoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "utf8/utf8.h"

namespace navu {
namespace {

// How many bytes from the start are looked at first.
constexpr std::size_t kFirstBlock = 64 * 1024;
// The sample from across the rest: this many blocks of this size, or the
// whole rest where it is no larger than all of them together.
constexpr std::size_t kSampleBlocks = 16;
constexpr std::size_t kSampleBlock = 4 * 1024;
// Characters beyond ASCII that a decision wants to see before it stops
// reading on; and the piece read at a time while it does.
constexpr std::size_t kEnoughCharacters = 64;
constexpr std::size_t kReadOnPiece = 1024 * 1024;
// A reading that wins by less than this is in doubt.
constexpr std::int64_t kClearMargin = 12;

// What a character (or a sequence that is none) is, for weighing.
enum Kind : std::uint8_t {
  kAsciiLetter,
  kAsciiOther,  // digits, blanks, punctuation, line ends, controls
  kNul,
  kKana,        // hiragana and katakana
  kPunct,       // CJK and full-width punctuation, full-width letters and digits
  kKanji1,      // common kanji (JIS level 1; any CJK ideograph in Unicode)
  kKanji2,      // rare kanji (JIS level 2, the extensions)
  kHalfKana,    // a half-width katakana letter
  kHalfPunct,   // half-width 。「」、・
  kLatin,       // a Latin letter with a diacritic (Latin-1, Extended-A)
  kLatinRare,   // a letter of Latin Extended-B, IPA
  kSymbol,      // Greek, Cyrillic, arrows, math, boxes, Hangul, emoji...
  kOther,       // anything else that is a character
  kUnlikely,    // C1 controls, private use, user-defined and empty codes
  kBad,         // no valid character in this reading
};

int weight(Kind kind) {
  switch (kind) {
    case kKana:
      return 4;
    case kPunct:
    case kKanji1:
      return 3;
    case kKanji2:
    case kSymbol:
      return 1;
    case kUnlikely:
      return -2;
    case kBad:
    case kNul:
      return -8;
    default:
      return 0;
  }
}

bool is_latin(Kind kind) { return kind == kLatin || kind == kLatinRare; }
bool is_half(Kind kind) { return kind == kHalfKana || kind == kHalfPunct; }
bool is_japanese(Kind kind) {
  return kind == kKana || kind == kPunct || kind == kKanji1 || kind == kKanji2;
}

Kind ascii_kind(unsigned char byte) {
  if (byte == 0) return kNul;
  return std::isalpha(byte) != 0 ? kAsciiLetter : kAsciiOther;
}

struct Evidence {
  std::int64_t score = 0;
  std::size_t characters = 0;  // beyond ASCII
  std::size_t bad = 0;
};

// Weighs a reading's characters one at a time. Half-width kana and Latin
// letters count by their neighbours, so they are held until the next
// character comes.
class Scale {
 public:
  void add(Kind kind) {
    if (half_letters_ + half_marks_ > 0 && !is_half(kind)) close_half(kind);
    if (latin_waiting_) close_latin(kind);
    if (japanese_waiting_) close_japanese(kind);
    if (is_japanese(kind)) {
      japanese_waiting_ = true;
      japanese_kind_ = kind;
      japanese_after_letter_ = previous_ == kAsciiLetter;
      ++evidence_.characters;
      previous_ = kind;
      return;
    }
    switch (kind) {
      case kAsciiLetter:
      case kAsciiOther:
        break;
      case kHalfKana:
      case kHalfPunct:
        if (half_letters_ + half_marks_ == 0) {
          half_after_letter_ = previous_ == kAsciiLetter;
          half_before_ = previous_;
        }
        (kind == kHalfKana ? half_letters_ : half_marks_) += 1;
        ++evidence_.characters;
        break;
      case kLatin:
      case kLatinRare:
        latin_waiting_ = true;
        latin_kind_ = kind;
        latin_after_letter_ = previous_ == kAsciiLetter || is_latin(previous_);
        ++evidence_.characters;
        break;
      case kBad:
        ++evidence_.bad;
        evidence_.score += weight(kind);
        break;
      case kNul:
        // Against this reading where UTF-16 is weighed too, but no bad
        // byte: a text file may hold a stray NUL.
        evidence_.score += weight(kind);
        break;
      default:
        ++evidence_.characters;
        evidence_.score += weight(kind);
        break;
    }
    previous_ = kind;
  }

  // A run of ASCII bytes: only its first and last byte stand beside other
  // characters, and NULs count against the reading.
  void add_ascii(std::string_view run) {
    add(ascii_kind(static_cast<unsigned char>(run[0])));
    if (run.size() == 1) return;
    for (std::size_t at = run.find('\0', 1); at != std::string_view::npos;
         at = run.find('\0', at + 1)) {
      evidence_.score += weight(kNul);
    }
    previous_ = ascii_kind(static_cast<unsigned char>(run.back()));
  }

  // Whether the reading has so many bad bytes that it can no longer fit.
  bool hopeless() const {
    return evidence_.bad >= 32 && evidence_.bad * 4 > evidence_.characters;
  }

  // The end of a stretch of text: what waits is weighed with nothing behind.
  void end() {
    add(kAsciiOther);
    previous_ = kAsciiOther;
  }

  const Evidence& evidence() const { return evidence_; }

 private:
  // A run of half-width kana is Japanese where it holds two letters or
  // more, or one beside kana on one side only, and is not glued to a Latin
  // word, as the bytes of "é" in "café" would be. (One between two
  // two-byte characters is what UTF-8's trailing bytes look like.)
  void close_half(Kind next) {
    const bool glued = half_after_letter_ || next == kAsciiLetter;
    const bool one_beside_kana = (half_before_ == kKana && !is_japanese(next)) ||
                                 (next == kKana && !is_japanese(half_before_));
    if (!glued && (half_letters_ >= 2 || one_beside_kana)) evidence_.score += 2 * half_letters_;
    half_letters_ = half_marks_ = 0;
  }
  // A Latin letter with a diacritic is plausible inside a word.
  void close_latin(Kind next) {
    const bool in_word = latin_after_letter_ || next == kAsciiLetter || is_latin(next);
    if (latin_kind_ == kLatin) {
      evidence_.score += in_word ? 4 : 1;
    } else {
      evidence_.score += in_word ? 2 : 0;
    }
    latin_waiting_ = false;
  }
  // One Japanese character between two Latin letters stands inside a Latin
  // word, as the bytes of "è" in "crème" read in EUC-JP would: it counts
  // for nothing.
  void close_japanese(Kind next) {
    if (!(japanese_after_letter_ && next == kAsciiLetter)) evidence_.score += weight(japanese_kind_);
    japanese_waiting_ = false;
  }

  Evidence evidence_;
  Kind previous_ = kAsciiOther;
  std::size_t half_letters_ = 0;
  std::size_t half_marks_ = 0;
  bool half_after_letter_ = false;
  Kind half_before_ = kAsciiOther;  // what stands before the run
  bool latin_waiting_ = false;
  Kind latin_kind_ = kLatin;
  bool latin_after_letter_ = false;
  bool japanese_waiting_ = false;
  Kind japanese_kind_ = kKana;
  bool japanese_after_letter_ = false;
};

// A JIS X 0208 character by row and cell (1 to 94), with the rows the NEC
// and IBM extensions use in CP932's EUC form.
Kind jis_kind(unsigned row, unsigned cell) {
  (void)cell;
  if (row <= 3) return kPunct;
  if (row <= 5) return kKana;
  if (row <= 8 || row == 13) return kSymbol;
  if (row >= 16 && row <= 47) return kKanji1;
  if ((row >= 48 && row <= 84) || (row >= 89 && row <= 92)) return kKanji2;
  return kUnlikely;
}

Kind unicode_kind(std::uint32_t c) {
  if (c < 0x80) return ascii_kind(static_cast<unsigned char>(c));
  if (c <= 0x9F) return kUnlikely;
  if (c <= 0xBF) return kSymbol;
  if (c <= 0x24F) {
    if (c == 0xD7 || c == 0xF7) return kSymbol;
    return c <= 0x17F ? kLatin : kLatinRare;
  }
  if (c <= 0x2AF) return kLatinRare;
  if (c >= 0x300 && c <= 0x36F) return kOther;
  if (c >= 0x370 && c <= 0x4FF) return kSymbol;
  if (c >= 0x1E00 && c <= 0x1EFF) return kLatin;
  if (c >= 0x2000 && c <= 0x2BFF) return kSymbol;
  if (c >= 0x3000 && c <= 0x303F) return kPunct;
  if (c >= 0x3041 && c <= 0x30FF) return kKana;
  if (c >= 0x31F0 && c <= 0x31FF) return kKana;
  if (c >= 0x3200 && c <= 0x33FF) return kSymbol;
  if (c >= 0x3400 && c <= 0x4DBF) return kKanji2;
  if (c >= 0x4E00 && c <= 0x9FFF) return kKanji1;
  if (c >= 0xAC00 && c <= 0xD7A3) return kSymbol;
  if (c >= 0xE000 && c <= 0xF8FF) return kUnlikely;
  if (c >= 0xF900 && c <= 0xFAFF) return kKanji2;
  if (c >= 0xFF01 && c <= 0xFF60) return kPunct;
  if (c >= 0xFF61 && c <= 0xFF64) return kHalfPunct;
  if (c >= 0xFF65 && c <= 0xFF9F) return kHalfKana;
  if (c >= 0xFFE0 && c <= 0xFFEE) return kPunct;
  if (c >= 0xFFF0 && c <= 0xFFFF) return kUnlikely;
  if (c >= 0x1F000 && c <= 0x1FAFF) return kSymbol;
  if (c >= 0x20000 && c <= 0x3FFFF) return kKanji2;
  return kOther;
}

bool sjis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool sjis_trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

Kind sjis_pair_kind(unsigned code) {
  if (code <= 0x81FC) return kPunct;
  if (code >= 0x824F && code <= 0x829A) return kPunct;
  if (code >= 0x829F && code <= 0x82F1) return kKana;
  if (code >= 0x8340 && code <= 0x8396) return kKana;
  if (code >= 0x839F && code <= 0x84BE) return kSymbol;
  if (code >= 0x8740 && code <= 0x879C) return kSymbol;
  if (code >= 0x889F && code <= 0x9872) return kKanji1;
  if (code >= 0x989F && code <= 0xEAA4) return kKanji2;
  if ((code >= 0xED40 && code <= 0xEEFC) || (code >= 0xFA40 && code <= 0xFC4B)) return kKanji2;
  return kUnlikely;
}

// Where the run of ASCII bytes that begins at `at` ends.
std::size_t ascii_end(std::string_view text, std::size_t at) {
  while (at + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
    at += 8;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at;
}

// Each reading goes through `text`; `cut` says that the text may end in
// the middle of a character, which is then no fault.
void weigh_shift_jis(std::string_view text, bool cut, Scale* scale) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      const std::size_t end = ascii_end(text, at);
      scale->add_ascii(text.substr(at, end - at));
      at = end;
    } else if (b >= 0xA1 && b <= 0xDF) {
      scale->add(b <= 0xA5 ? kHalfPunct : kHalfKana);
      ++at;
    } else if (sjis_lead(b)) {
      if (at + 1 == text.size()) {
        if (!cut) scale->add(kBad);
        break;
      }
      const unsigned char t = static_cast<unsigned char>(text[at + 1]);
      if (!sjis_trail(t)) {
        scale->add(kBad);
        ++at;
        continue;
      }
      scale->add(sjis_pair_kind(static_cast<unsigned>(b) << 8 | t));
      at += 2;
    } else {
      scale->add(kBad);
      ++at;
    }
  }
}

void weigh_utf8(std::string_view text, bool cut, Scale* scale) {
  for (std::size_t at = 0, size = 0; at < text.size(); at += size) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      const std::size_t end = ascii_end(text, at);
      scale->add_ascii(text.substr(at, end - at));
      size = end - at;
      continue;
    }
    const std::int32_t c = decode_utf8(text.substr(at), &size);
    if (c == kInvalidUtf8) {
      // A character cut off by the end of the text is no fault.
      if (cut && text.size() - at < 4 && b >= 0xC2 && b <= 0xF4) break;
      scale->add(kBad);
      continue;
    }
    scale->add(unicode_kind(static_cast<std::uint32_t>(c)));
  }
}

bool euc_byte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

void weigh_euc_jp(std::string_view text, bool cut, Scale* scale) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      const std::size_t end = ascii_end(text, at);
      scale->add_ascii(text.substr(at, end - at));
      at = end;
      continue;
    }
    const std::size_t need = b == 0x8F ? 3 : 2;
    if (at + need > text.size()) {
      if (!cut) scale->add(kBad);
      break;
    }
    const unsigned char b1 = static_cast<unsigned char>(text[at + 1]);
    if (b == 0x8E && b1 >= 0xA1 && b1 <= 0xDF) {
      scale->add(b1 <= 0xA5 ? kHalfPunct : kHalfKana);
      at += 2;
    } else if (b == 0x8F && euc_byte(b1) && euc_byte(static_cast<unsigned char>(text[at + 2]))) {
      scale->add(kKanji2);
      at += 3;
    } else if (euc_byte(b) && euc_byte(b1)) {
      scale->add(jis_kind(b - 0xA0u, b1 - 0xA0u));
      at += 2;
    } else {
      scale->add(kBad);
      ++at;
    }
  }
}

void weigh_utf16(std::string_view text, bool little, Scale* scale) {
  auto unit = [&](std::size_t at) -> std::uint32_t {
    const auto lo = static_cast<unsigned char>(text[at + (little ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(text[at + (little ? 1 : 0)]);
    return static_cast<std::uint32_t>(hi) << 8 | lo;
  };
  for (std::size_t at = 0; at + 2 <= text.size();) {
    const std::uint32_t u = unit(at);
    at += 2;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (at + 2 > text.size()) break;  // cut
      const std::uint32_t low = unit(at);
      if (low < 0xDC00 || low > 0xDFFF) {
        scale->add(kBad);
        continue;
      }
      at += 2;
      scale->add(unicode_kind(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
      continue;
    }
    scale->add(u >= 0xDC00 && u <= 0xDFFF ? kBad : unicode_kind(u));
  }
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool is_control(unsigned char byte) {
  if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == 0x1A ||
      byte == 0x1B) {
    return false;
  }
  return byte < 0x20 || byte == 0x7F;
}

// What the first block's NULs, control bytes and line feeds tell of UTF-16,
// UTF-32 and binary files, counted in one pass.
struct Census {
  std::size_t size = 0;
  std::size_t nuls[4] = {0, 0, 0, 0};  // by place in a unit of four
  std::size_t controls = 0;
  std::size_t feeds = 0;
  std::size_t feeds_le = 0;  // line feeds at an even place with a NUL behind
  std::size_t feeds_be = 0;  // line feeds at an odd place with a NUL before

  explicit Census(std::string_view block) : size(block.size()) {
    for (std::size_t i = 0; i < block.size(); ++i) {
      // Eight bytes at a time where none is below 0x20 or 0x7F.
      if (i % 8 == 0 && i + 8 <= block.size()) {
        std::uint64_t word;
        std::memcpy(&word, block.data() + i, 8);
        const std::uint64_t low = (word - 0x2020202020202020ULL) & ~word & 0x8080808080808080ULL;
        const std::uint64_t dels = word ^ 0x7F7F7F7F7F7F7F7FULL;
        const std::uint64_t del = (dels - 0x0101010101010101ULL) & ~dels & 0x8080808080808080ULL;
        if (low == 0 && del == 0) {
          i += 7;
          continue;
        }
      }
      const unsigned char b = static_cast<unsigned char>(block[i]);
      if (b == '\0') ++nuls[i % 4];
      controls += is_control(b) ? 1 : 0;
      if (b != '\n') continue;
      ++feeds;
      if (i % 2 == 0 && i + 1 < block.size() && block[i + 1] == '\0') ++feeds_le;
      if (i % 2 == 1 && block[i - 1] == '\0') ++feeds_be;
    }
  }
  std::size_t all_nuls() const { return nuls[0] + nuls[1] + nuls[2] + nuls[3]; }
};

// NULs in the pattern of UTF-32 text of which a good part is ASCII: the two
// high bytes NUL in most units, the low byte hardly ever.
bool utf32_pattern(const Census& census) {
  const std::size_t units = census.size / 4;
  if (units < 2) return false;
  const std::size_t* nuls = census.nuls;
  const bool little = nuls[2] * 10 >= units * 9 && nuls[3] * 10 >= units * 9 &&
                      nuls[0] * 10 < units;
  const bool big = nuls[0] * 10 >= units * 9 && nuls[1] * 10 >= units * 9 &&
                   nuls[3] * 10 < units;
  return little || big;
}

// Which side of the byte pairs NULs stand on, if they do as in UTF-16
// text, where line ends and ASCII have their NUL on the high side, and
// whether its line feeds are whole units (most 0x0A bytes beside a NUL on
// that side): 0 for none, 1 little-endian, 2 big-endian.
int utf16_side(const Census& census) {
  const std::size_t units = census.size / 2;
  if (units < 2) return 0;
  const std::size_t even = census.nuls[0] + census.nuls[2];
  const std::size_t odd = census.nuls[1] + census.nuls[3];
  const std::size_t high = std::max(even, odd);
  const std::size_t low = std::min(even, odd);
  if (high * 128 < units || low * 8 > high) return 0;
  const bool little = odd > even;
  const std::size_t feed_units = little ? census.feeds_le : census.feeds_be;
  if (feed_units == 0 || feed_units * 2 < census.feeds) return 0;
  return little ? 1 : 2;
}

// A text dictionary may hold a stray control byte or NUL; a binary file is
// full of them, and holds a 0x1A soon, behind which a text file would have
// no more text: the whole block counts. A small file is judged by its NULs
// alone.
bool looks_binary(const Census& census) {
  return (census.size >= 512 && census.controls * 16 > census.size) ||
         census.all_nuls() * 8 > census.size;
}

// What the readings found, over every stretch looked at.
struct Readings {
  Scale shift_jis;
  Scale utf8;
  Scale euc_jp;
  std::size_t high_bytes = 0;       // bytes above 0x7F
  std::size_t latin1_like = 0;      // of them, single ones in a Latin word
  std::size_t designations = 0;     // ISO-2022-JP escapes to a two-byte set

  // Weighs the text in each reading that may still fit.
  void weigh(std::string_view text, bool cut) {
    if (!shift_jis.hopeless()) weigh_shift_jis(text, cut, &shift_jis);
    if (!utf8.hopeless()) weigh_utf8(text, cut, &utf8);
    if (!euc_jp.hopeless()) weigh_euc_jp(text, cut, &euc_jp);
    shift_jis.end();
    utf8.end();
    euc_jp.end();
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Eight bytes at a time where none is above 0x7F or an ESC.
      if (i + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t escapes = word ^ 0x1B1B1B1B1B1B1B1BULL;
        const bool has_escape =
            ((escapes - 0x0101010101010101ULL) & ~escapes & 0x8080808080808080ULL) != 0;
        if ((word & 0x8080808080808080ULL) == 0 && !has_escape) {
          i += 7;
          continue;
        }
      }
      const unsigned char b = static_cast<unsigned char>(text[i]);
      if (b == 0x1B && i + 2 < text.size() && text[i + 1] == '$' &&
          (text[i + 2] == 'B' || text[i + 2] == '@' || text[i + 2] == '(')) {
        ++designations;
      }
      if (b < 0x80) continue;
      ++high_bytes;
      const auto before = i > 0 ? static_cast<unsigned char>(text[i - 1]) : ' ';
      const auto after = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : ' ';
      if (b >= 0xC0 && before < 0x80 && after < 0x80 &&
          (std::isalpha(before) != 0 || std::isalpha(after) != 0)) {
        ++latin1_like;
      }
    }
  }
  std::size_t most_characters() const {
    return std::max({shift_jis.evidence().characters, utf8.evidence().characters,
                     euc_jp.evidence().characters});
  }
};

struct Candidate {
  TextEncoding encoding;
  Evidence evidence;
};

// A reading fits when few of its sequences are no valid characters: one
// or two bad bytes, or one for four characters.
bool fits(const Evidence& evidence) {
  return evidence.bad <= 2 || evidence.bad * 4 <= evidence.characters;
}

EncodingDecision choose(const std::vector<Candidate>& candidates, const Readings& readings) {
  EncodingDecision decision;
  bool any_text = false;
  for (const Candidate& c : candidates) {
    any_text |= c.evidence.characters + c.evidence.bad > 0 || c.evidence.score != 0;
  }
  if (!any_text) return decision;  // ASCII throughout

  // The best of the readings that fit, the first on a tie; its rival is
  // the next best that fits.
  const Candidate* best = nullptr;
  for (const Candidate& c : candidates) {
    if (fits(c.evidence) && (best == nullptr || c.evidence.score > best->evidence.score)) best = &c;
  }
  const Candidate* rival = nullptr;
  for (const Candidate& c : candidates) {
    if (&c != best && fits(c.evidence) &&
        (rival == nullptr || c.evidence.score > rival->evidence.score)) {
      rival = &c;
    }
  }
  if (best != nullptr && best->evidence.score > 0) {
    decision.encoding = best->encoding;
    if (rival != nullptr && rival->evidence.score > 0 &&
        best->evidence.score - rival->evidence.score < kClearMargin) {
      decision.doubt = Doubt::kClose;
      decision.rival = rival->encoding;
    }
    return decision;
  }
  // No reading that fits looks like Japanese text. One that holds some,
  // for all its bad bytes, is read, and so is the best that fits; else
  // the file is none that can be read.
  const Candidate* most = &candidates[0];
  for (const Candidate& c : candidates) {
    if (c.evidence.score > most->evidence.score) most = &c;
  }
  if (most->evidence.score > 0) {
    decision.encoding = most->encoding;
    decision.doubt = Doubt::kPoor;
  } else if (best != nullptr) {
    decision.encoding = best->encoding;
    if (best->evidence.characters > 0 && rival != nullptr &&
        rival->evidence.score > best->evidence.score - kClearMargin) {
      decision.doubt = Doubt::kClose;
      decision.rival = rival->encoding;
    }
  } else {
    decision.foreign = readings.latin1_like * 2 >= readings.high_bytes ? ForeignEncoding::kLatin1
                                                                        : ForeignEncoding::kUnknown;
  }
  return decision;
}

// How much of a file is weighed: the first `head` bytes, a sample of
// `blocks` blocks of `block` bytes from across the rest (all of it where
// the rest is no larger), and, with `read_on`, as much more from the
// start as it takes where that holds too little beyond ASCII.
struct Look {
  std::size_t head;
  std::size_t blocks;
  std::size_t block;
  bool read_on;
};
constexpr Look kQuickLook = {8 * 1024, 16, 512, false};
constexpr Look kFullLook = {kFirstBlock, kSampleBlocks, kSampleBlock, true};
// The quick look is clear where its winner holds this many characters
// beyond ASCII and every other reading is hopeless or scores less than half
// as much.
constexpr std::size_t kClearCharacters = 256;

// Weighs the text of the file of `size` bytes as `look` says; `first` is
// its first bytes (kFirstBlock, or all of it). *clear tells whether the
// decision is beyond doubt.
EncodingDecision weigh_text(const ReadAt& read, std::uint64_t size, const std::string& first,
                            const Look& look, bool* clear) {
  EncodingDecision decision;
  *clear = false;
  // The text from the start: the first `head` bytes, or the whole file
  // where the rest is small. What the reader sees ends at the first 0x1A.
  Readings readings;
  std::string head = first.substr(0, look.head);
  if (head.size() < size && size - head.size() <= look.blocks * look.block) {
    const std::size_t had = head.size();
    head.resize(static_cast<std::size_t>(size));
    head.resize(had + read(had, head.data() + had, head.size() - had));
  }
  const std::size_t read_from_start = head.size();
  const std::size_t mark = head.find('\x1A');
  const bool ended = mark != std::string::npos || head.size() >= size;
  if (mark != std::string::npos) head.resize(mark);
  // Where more follows, the last line goes on behind the block: it is
  // weighed with what follows, if that is read. A carriage return, which
  // no character holds either, ends a line as well here, so that a file
  // with carriage returns alone for line ends is weighed a line at a time
  // too. (Without either, find_last_of's npos + 1 is 0: all of it goes on.)
  const std::size_t line_end = ended ? head.size() : head.find_last_of("\r\n") + 1;
  readings.weigh(std::string_view(head).substr(0, line_end), false);
  std::string carried = head.substr(line_end);

  auto enough = [&readings]() {
    return readings.most_characters() >= kEnoughCharacters || readings.designations > 0;
  };
  if (!ended) {
    // A sample of blocks from across the rest, each looked at from its
    // first line's start, and none behind a 0x1A.
    std::string block(look.block, '\0');
    const std::uint64_t rest = size - read_from_start;
    const std::uint64_t step = (rest - look.block) / (look.blocks - 1);
    for (std::size_t i = 0; i < look.blocks; ++i) {
      block.resize(look.block);
      block.resize(read(read_from_start + i * step, block.data(), block.size()));
      const std::size_t stop = block.find('\x1A');
      std::string_view text = std::string_view(block).substr(0, stop);
      const std::size_t line = text.find('\n');
      text = line == std::string_view::npos ? std::string_view() : text.substr(line + 1);
      readings.weigh(text, true);
      if (stop != std::string::npos) break;
    }
  }
  if (!ended && look.read_on && !enough()) {
    // Too little to tell: read on behind the first block, as far as it
    // takes.
    std::string piece;
    for (std::uint64_t at = read_from_start; at < size;) {
      piece.resize(kReadOnPiece);
      const std::size_t got = read(at, piece.data(), piece.size());
      if (got == 0) break;
      at += got;
      piece.resize(got);
      const std::size_t stop = piece.find('\x1A');
      std::string text = carried + piece.substr(0, stop);
      const bool last = stop != std::string::npos || at >= size;
      const std::size_t upto = last ? text.size() : text.find_last_of("\r\n") + 1;
      readings.weigh(std::string_view(text).substr(0, upto), false);
      carried = text.substr(upto);
      if (last || enough()) break;
    }
  }

  if (readings.high_bytes == 0 && readings.designations > 0) {
    decision.encoding = TextEncoding::kIso2022Jp;
    return decision;
  }
  const std::vector<Candidate> candidates = {
      {TextEncoding::kShiftJis, readings.shift_jis.evidence()},
      {TextEncoding::kUtf8, readings.utf8.evidence()},
      {TextEncoding::kEucJp, readings.euc_jp.evidence()}};
  decision = choose(candidates, readings);
  if (decision.doubt == Doubt::kNone && decision.foreign == ForeignEncoding::kNone) {
    const Scale* const scales[] = {&readings.shift_jis, &readings.utf8, &readings.euc_jp};
    std::int64_t winner = 0;
    for (const Candidate& c : candidates) {
      if (c.encoding == decision.encoding) {
        winner = c.evidence.score;
        *clear = c.evidence.characters >= kClearCharacters;
      }
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (candidates[i].encoding == decision.encoding) continue;
      *clear &= scales[i]->hopeless() || candidates[i].evidence.score * 2 < winner;
    }
  }
  return decision;
}


EncodingDecision decide_guessed(const ReadAt& read, std::uint64_t size) {
  EncodingDecision decision;
  std::string first(static_cast<std::size_t>(std::min<std::uint64_t>(size, kFirstBlock)), '\0');
  first.resize(read(0, first.data(), first.size()));

  if (starts_with(first, "\xEF\xBB\xBF")) {
    decision.encoding = TextEncoding::kUtf8;
    decision.mark_size = 3;
    return decision;
  }
  if (starts_with(first, std::string_view("\xFF\xFE\0\0", 4)) ||
      starts_with(first, std::string_view("\0\0\xFE\xFF", 4))) {
    decision.foreign = ForeignEncoding::kUtf32;
    return decision;
  }
  if (starts_with(first, "\xFF\xFE") || starts_with(first, "\xFE\xFF")) {
    decision.encoding = first[0] == '\xFF' ? TextEncoding::kUtf16Le : TextEncoding::kUtf16Be;
    decision.mark_size = 2;
    return decision;
  }
  const Census census(first);
  if (utf32_pattern(census)) {
    decision.foreign = ForeignEncoding::kUtf32;
    return decision;
  }

  // UTF-16 without a mark, weighed against the byte readings, whose NULs
  // count against them.
  if (const int side = utf16_side(census); side != 0) {
    Readings bytes;
    bytes.weigh(first, first.size() < size);
    Scale utf16;
    weigh_utf16(first, side == 1, &utf16);
    utf16.end();
    const TextEncoding wide = side == 1 ? TextEncoding::kUtf16Le : TextEncoding::kUtf16Be;
    const EncodingDecision chosen = choose({{TextEncoding::kShiftJis, bytes.shift_jis.evidence()},
                                            {TextEncoding::kUtf8, bytes.utf8.evidence()},
                                            {TextEncoding::kEucJp, bytes.euc_jp.evidence()},
                                            {wide, utf16.evidence()}},
                                           bytes);
    if (chosen.foreign == ForeignEncoding::kNone && chosen.encoding == wide) return chosen;
  }
  if (looks_binary(census)) {
    decision.foreign = ForeignEncoding::kBinary;
    return decision;
  }

  // A quick look first: most dictionaries tell their encoding beyond doubt
  // in their first 8 KiB and a small sample; the others are weighed on
  // the whole first block, a larger sample and as much more as it takes.
  bool clear = false;
  const EncodingDecision quick = weigh_text(read, size, first, kQuickLook, &clear);
  if (clear) return quick;
  return weigh_text(read, size, first, kFullLook, &clear);
}

// The byte order mark of the told encoding, if the file begins with one.
std::size_t own_mark(const ReadAt& read, std::uint64_t size, TextEncoding encoding) {
  char head[3] = {0, 0, 0};
  const std::size_t got = size == 0 ? 0 : read(0, head, sizeof head);
  const std::string_view start(head, got);
  switch (encoding) {
    case TextEncoding::kUtf8:
      return starts_with(start, "\xEF\xBB\xBF") ? 3 : 0;
    case TextEncoding::kUtf16Le:
      return starts_with(start, "\xFF\xFE") ? 2 : 0;
    case TextEncoding::kUtf16Be:
      return starts_with(start, "\xFE\xFF") ? 2 : 0;
    default:
      return 0;
  }
}

struct Named {
  TextEncoding encoding;
  const char* name;
  const char* option;
};

constexpr Named kNames[] = {
    {TextEncoding::kShiftJis, "Shift_JIS", "shift_jis"},
    {TextEncoding::kUtf8, "UTF-8", "utf-8"},
    {TextEncoding::kEucJp, "EUC-JP", "euc-jp"},
    {TextEncoding::kIso2022Jp, "ISO-2022-JP", "iso-2022-jp"},
    {TextEncoding::kUtf16Le, "UTF-16LE", "utf-16le"},
    {TextEncoding::kUtf16Be, "UTF-16BE", "utf-16be"},
};

const Named& named(TextEncoding encoding) {
  for (const Named& n : kNames) {
    if (n.encoding == encoding) return n;
  }
  return kNames[0];
}

}  // namespace

EncodingDecision decide_encoding(const ReadAt& read, std::uint64_t size,
                                 std::optional<TextEncoding> told) {
  if (told.has_value()) {
    EncodingDecision decision;
    decision.encoding = *told;
    decision.told = true;
    decision.mark_size = own_mark(read, size, *told);
    return decision;
  }
  return decide_guessed(read, size);
}

EncodingDecision decide_encoding(std::string_view bytes, std::optional<TextEncoding> told) {
  const ReadAt read = [bytes](std::uint64_t offset, char* into, std::size_t room) {
    if (offset >= bytes.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(room, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, into);
    return n;
  };
  return decide_encoding(read, bytes.size(), told);
}

const char* encoding_name(TextEncoding encoding) { return named(encoding).name; }

const char* encoding_option_name(TextEncoding encoding) { return named(encoding).option; }

std::optional<TextEncoding> parse_encoding_name(std::string_view name) {
  std::string folded;
  for (char c : name) {
    folded += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (folded == "sjis" || folded == "cp932" || folded == "shiftjis") {
    return TextEncoding::kShiftJis;
  }
  if (folded == "utf8") return TextEncoding::kUtf8;
  if (folded == "eucjp") return TextEncoding::kEucJp;
  for (const Named& n : kNames) {
    std::string option = n.option;
    std::replace(option.begin(), option.end(), '_', '-');
    if (folded == option) return n.encoding;
  }
  return std::nullopt;
}

std::string encoding_option_names() {
  std::string names;
  for (const Named& n : kNames) names += std::string(names.empty() ? "" : ", ") + n.option;
  return names;
}

std::string describe_doubt(const EncodingDecision& decision) {
  const std::string chosen = encoding_name(decision.encoding);
  switch (decision.doubt) {
    case Doubt::kNone:
      return "";
    case Doubt::kClose:
      return std::string("read as ") + chosen + ", though it may be " +
             encoding_name(decision.rival) + ": too little of its text tells them apart (" +
             "--encoding=" + encoding_option_name(decision.rival) + " reads it so)";
    case Doubt::kPoor:
      return std::string("read as ") + chosen + ", though many of its bytes are no valid " +
             chosen + ", nor any other encoding that can be read (--encoding=" +
             encoding_option_name(decision.encoding) + " reads it so without this message)";
  }
  return "";
}

std::string describe_foreign(ForeignEncoding foreign) {
  constexpr const char* kReadable =
      "(Shift_JIS, UTF-8, EUC-JP, ISO-2022-JP and UTF-16 can; --encoding tells which)";
  switch (foreign) {
    case ForeignEncoding::kNone:
      return "";
    case ForeignEncoding::kUtf32:
      return "stored in UTF-32, an encoding that cannot be read (Shift_JIS, UTF-8, EUC-JP, "
             "ISO-2022-JP and UTF-16 can)";
    case ForeignEncoding::kBinary:
      return "a binary file, not a text dictionary";
    case ForeignEncoding::kLatin1:
      return std::string("looks like Latin-1 (ISO-8859-1) text, an encoding that cannot be "
                         "read ") + kReadable;
    case ForeignEncoding::kUnknown:
      return std::string("stored in an encoding that cannot be read: it reads as none of those "
                         "that can ") + kReadable;
  }
  return "";
}

}  // namespace navu
