// SPDX-License-Identifier: MIT
#include "sjis/normalize.h"

namespace navu {
namespace {

// Table entry meaning "no canonical form; keep the unit". The half-width
// prolonged sound mark is never a table result, so it can stand for none.
constexpr CharUnit kNone = 0xB0;

// The full-width symbol row, Shift_JIS 0x8140-0x81AC, to one byte.
constexpr CharUnit kSymbolFirst = 0x8140;
constexpr CharUnit kSymbolLast = 0x81AC;
constexpr unsigned char kSymbols[kSymbolLast - kSymbolFirst + 1] = {
    // 8140: ideographic space 、 。 ， ． ・ ： ；
    0x20, 0x2C, 0x2E, 0x2C, 0x2E, 0xA5, 0x3A, 0x3B,
    // 8148: ？ ！ ゛ ゜ ´ ｀ ¨ ＾
    0x3F, 0x21, 0xDE, 0xDF, 0x27, 0x60, 0x2E, 0x5E,
    // 8150: ￣ ＿ ヽ ヾ ゝ ゞ 〃 仝
    0x7E, 0x5F, kNone, kNone, kNone, kNone, kNone, kNone,
    // 8158: 々 〆 〇 ー ― ‐ ／ ＼
    kNone, kNone, kNone, 0x2D, 0x2D, 0x2D, 0x2F, 0x5C,
    // 8160: ～ ∥ ｜ … ‥ ‘ ’ “
    0x2D, 0x7C, 0x7C, 0xA5, 0xA5, 0x60, 0x27, 0x22,
    // 8168: ” （ ） 〔 〕 ［ ］ ｛
    0x22, 0x28, 0x29, 0x5B, 0x5D, 0x5B, 0x5D, 0x5B,
    // 8170: ｝ 〈 〉 《 》 「 」 『
    0x5D, 0x3C, 0x3E, 0x3C, 0x3E, 0xA2, 0xA3, 0xA2,
    // 8178: 』 【 】 ＋ － ± × (no character)
    0xA3, 0x5B, 0x5D, 0x2B, 0x2D, kNone, 0x2A, 0x2E,
    // 8180: ÷ ＝ ≠ ＜ ＞ ≦ ≧ ∞
    0x2F, 0x3D, kNone, 0x3C, 0x3E, 0x3C, 0x3E, kNone,
    // 8188: ∴ ♂ ♀ ° ′ ″ ℃ ￥
    kNone, kNone, kNone, kNone, kNone, kNone, kNone, 0x5C,
    // 8190: ＄ ￠ ￡ ％ ＃ ＆ ＊ ＠
    0x24, kNone, kNone, 0x25, 0x23, 0x26, 0x2A, 0x40,
    // 8198: § ☆ ★ ○ ● ◎ ◇ ◆
    kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
    // 81A0: □ ■ △ ▲ ▽ ▼ ※ 〒
    kNone, kNone, kNone, kNone, kNone, kNone, 0x2A, kNone,
    // 81A8: → ← ↑ ↓ 〓
    kNone, kNone, kNone, kNone, kNone,
};

// Full-width digits and Latin letters, Shift_JIS 0x824F-0x829A,
// to ASCII.
constexpr CharUnit kAlnumFirst = 0x824F;
constexpr CharUnit kAlnumLast = 0x829A;
constexpr unsigned char kAlnums[kAlnumLast - kAlnumFirst + 1] = {
    // 824F-8258: ０-９
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    // 8259-825F: no characters
    kNone, kNone, kNone, kNone, kNone, kNone, kNone,
    // 8260-8279: Ａ-Ｚ
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    // 827A-8280: no characters
    kNone, kNone, kNone, kNone, kNone, kNone, kNone,
    // 8281-829A: ａ-ｚ
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
};

// The Shift_JIS codes of hiragana and katakana. They are converted to JIS,
// where the hiragana row is the katakana row less 0x100.
constexpr CharUnit kKanaFirst = 0x829F;
constexpr CharUnit kKanaLast = 0x8396;
constexpr std::uint16_t kJisHiraganaFirst = 0x2421;  // ぁ
constexpr std::uint16_t kJisHiraganaLast = 0x2473;   // ん
constexpr std::uint16_t kJisHiraganaToKatakana = 0x100;

// The katakana row, JIS 0x2521-0x2576, to half-width katakana. A
// voiced letter becomes its base letter with 0xDE as second byte, a
// semi-voiced one with 0xDF. Small ヮ ヵ ヶ become full-size; ヰ ヱ stay.
constexpr std::uint16_t kJisKatakanaFirst = 0x2521;
constexpr std::uint16_t kJisKatakanaLast = 0x2576;
constexpr CharUnit kKatakana[kJisKatakanaLast - kJisKatakanaFirst + 1] = {
    // 2521: ァ ア ィ イ ゥ ウ ェ エ ォ オ
    0x00A7, 0x00B1, 0x00A8, 0x00B2, 0x00A9,
    0x00B3, 0x00AA, 0x00B4, 0x00AB, 0x00B5,
    // 252B: カ ガ キ ギ ク グ ケ ゲ コ ゴ
    0x00B6, 0xB6DE, 0x00B7, 0xB7DE, 0x00B8,
    0xB8DE, 0x00B9, 0xB9DE, 0x00BA, 0xBADE,
    // 2535: サ ザ シ ジ ス ズ セ ゼ ソ ゾ
    0x00BB, 0xBBDE, 0x00BC, 0xBCDE, 0x00BD,
    0xBDDE, 0x00BE, 0xBEDE, 0x00BF, 0xBFDE,
    // 253F: タ ダ チ ヂ ッ ツ ヅ テ デ ト
    0x00C0, 0xC0DE, 0x00C1, 0xC1DE, 0x00AF,
    0x00C2, 0xC2DE, 0x00C3, 0xC3DE, 0x00C4,
    // 2549: ド ナ ニ ヌ ネ ノ ハ バ パ ヒ
    0xC4DE, 0x00C5, 0x00C6, 0x00C7, 0x00C8,
    0x00C9, 0x00CA, 0xCADE, 0xCADF, 0x00CB,
    // 2553: ビ ピ フ ブ プ ヘ ベ ペ ホ ボ
    0xCBDE, 0xCBDF, 0x00CC, 0xCCDE, 0xCCDF,
    0x00CD, 0xCDDE, 0xCDDF, 0x00CE, 0xCEDE,
    // 255D: ポ マ ミ ム メ モ ャ ヤ ュ ユ
    0xCEDF, 0x00CF, 0x00D0, 0x00D1, 0x00D2,
    0x00D3, 0x00AC, 0x00D4, 0x00AD, 0x00D5,
    // 2567: ョ ヨ ラ リ ル レ ロ ヮ ワ ヰ
    0x00AE, 0x00D6, 0x00D7, 0x00D8, 0x00D9,
    0x00DA, 0x00DB, 0x00DC, 0x00DC, kNone,
    // 2571: ヱ ヲ ン ヴ ヵ ヶ
    kNone, 0x00A6, 0x00DD, 0xB3DE, 0x00B6, 0x00B9,
};

constexpr CharUnit kHalfWidthProlongedMark = 0xB0;  // ｰ
constexpr CharUnit kHyphen = '-';
constexpr CharUnit kLowerA = 'a';
constexpr CharUnit kLowerZ = 'z';
constexpr CharUnit kLowerToUpper = 'a' - 'A';

// The table result for a unit, or kNone when no table holds it.
CharUnit look_up(CharUnit unit) {
  if (unit >= kSymbolFirst && unit <= kSymbolLast) {
    return kSymbols[unit - kSymbolFirst];
  }
  if (unit >= kAlnumFirst && unit <= kAlnumLast) {
    return kAlnums[unit - kAlnumFirst];
  }
  if (unit >= kKanaFirst && unit <= kKanaLast) {
    std::uint16_t jis = sjis_to_jis(unit);
    if (jis >= kJisHiraganaFirst && jis <= kJisHiraganaLast) {
      jis = static_cast<std::uint16_t>(jis + kJisHiraganaToKatakana);
    }
    if (jis >= kJisKatakanaFirst && jis <= kJisKatakanaLast) {
      return kKatakana[jis - kJisKatakanaFirst];
    }
  }
  return kNone;
}

}  // namespace

std::uint16_t sjis_to_jis(CharUnit unit) {
  int lead = unit >> 8;
  int trail = unit & 0xFF;
  // Each lead byte covers two JIS rows: trail bytes 0x40-0x9E the odd row,
  // 0x9F-0xFC the even one. The trail bytes skip 0x7F, so those from 0x80
  // on are one lower in the odd row.
  int row = 2 * (lead - 0x70);
  int cell;
  if (trail >= 0x9F) {
    cell = trail - 0x7E;
  } else {
    row -= 1;
    cell = trail < 0x80 ? trail - 0x1F : trail - 0x20;
  }
  return static_cast<std::uint16_t>(row * 256 + cell);
}

CharUnit normalize_unit(CharUnit unit) {
  CharUnit result = look_up(unit);
  if (unit == kHalfWidthProlongedMark) unit = kHyphen;
  if (result != kNone) unit = result;
  if (unit >= kLowerA && unit <= kLowerZ) {
    unit = static_cast<CharUnit>(unit - kLowerToUpper);
  }
  return unit;
}

}  // namespace navu
