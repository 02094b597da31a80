// SPDX-License-Identifier: MIT
#include "sjis/normalize.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

std::vector<CharUnit> units_of(std::string_view text) {
  std::vector<CharUnit> units;
  std::size_t position = 0;
  while (CharUnit unit = next_unit(text, &position)) units.push_back(unit);
  return units;
}

// The code after `code` in Shift_JIS order: no character has the trail
// byte 0x7F.
CharUnit next_code(CharUnit code) {
  CharUnit next = static_cast<CharUnit>(code + 1);
  return (next & 0xFF) == 0x7F ? static_cast<CharUnit>(next + 1) : next;
}

// The one unit that a fixture text is made of.
CharUnit unit_of(std::string_view text) {
  std::vector<CharUnit> units = units_of(text);
  EXPECT_EQ(units.size(), 1u) << "fixture is not a single unit";
  return units.empty() ? 0 : units[0];
}

TEST(SjisToJis, ConvertsBothRowsOfALeadByte) {
  struct Case {
    CharUnit sjis;
    std::uint16_t jis;
  };
  const Case cases[] = {
      {0x8140, 0x2121},  // ideographic space
      {0x8180, 0x2160},  // ÷, first trail byte after the gap at 0x7F
      {0x819E, 0x217E},  // last cell of the odd row
      {0x829F, 0x2421},  // ぁ, first cell of the even row
      {0x82F1, 0x2473},  // ん
      {0x82F2, 0x2474},  // no character
      {0x8340, 0x2521},  // ァ
      {0x837E, 0x255F},  // ミ
      {0x837F, 0x2560},  // no character: same cell as 0x8380
      {0x8380, 0x2560},  // ム
      {0x8396, 0x2576},  // ヶ
      {0x889F, 0x3021},  // 亜
      {0x8941, 0x3122},  // 陰
      {0x9FFC, 0x5E7E},  // last code of the last lead byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sjis_to_jis(c.sjis), c.jis) << std::hex << c.sjis;
  }
}

TEST(NormalizeUnit, ReducesUnitsOfEveryRange) {
  struct Case {
    const char* what;
    CharUnit unit;
    CharUnit normal;
  };
  const Case cases[] = {
      {"a", 'a', 'A'},
      {"A", 'A', 'A'},
      {"z", 'z', 'Z'},
      {"` before a", '`', '`'},
      {"{ after z", '{', '{'},
      {"@", '@', '@'},
      {"[", '[', '['},
      {"ａ", 0x8281, 'A'},
      {"Ａ", 0x8260, 'A'},
      {"ｚ", 0x829A, 'Z'},
      {"０", 0x824F, '0'},
      {"９", 0x8258, '9'},
      {"unassigned after ９", 0x8259, 0x8259},
      {"unassigned before ａ", 0x8280, 0x8280},
      {"ー", 0x815B, '-'},
      {"―", 0x815C, '-'},
      {"‐", 0x815D, '-'},
      {"～", 0x8160, '-'},
      {"－", 0x817C, '-'},
      {"half-width ｰ", 0xB0, '-'},
      {"-", '-', '-'},
      {"「", 0x8175, 0xA2},
      {"『", 0x8177, 0xA2},
      {"（", 0x8169, '('},
      {"unassigned 0x817F", 0x817F, '.'},
      {"first code of the symbol row", 0x8140, ' '},
      {"last code of the symbol row (〓)", 0x81AC, 0x81AC},
      {"± has no form", 0x817D, 0x817D},
      {"after the symbol row", 0x81AD, 0x81AD},
      {"before the symbol row", 0x813F, 0x813F},
      {"ぱ", 0x82CF, 0xCADF},
      {"パ", 0x8370, 0xCADF},
      {"half-width ﾊﾟ", 0xCADF, 0xCADF},
      {"ヵ", 0x8395, 0xB6},
      {"カ", 0x834A, 0xB6},
      {"ゎ", 0x82EC, 0xDC},
      {"ヮ", 0x838E, 0xDC},
      {"ワ", 0x838F, 0xDC},
      {"ヶ", 0x8396, 0xB9},
      {"ヴ", 0x8394, 0xB3DE},
      {"ゐ", 0x82EE, 0x82EE},
      {"ゑ", 0x82EF, 0x82EF},
      {"ヰ", 0x8390, 0x8390},
      {"ヱ", 0x8391, 0x8391},
      {"unassigned 0x82F2", 0x82F2, 0x82F2},
      {"unassigned 0x833F", 0x833F, 0x833F},
      {"unassigned 0x837F, like ム", 0x837F, 0xD1},
      {"ム", 0x8380, 0xD1},
      {"after the kana range (Α)", 0x839F, 0x839F},
      {"kanji 陰", 0x8941, 0x8941},
      {"kanji 亜", 0x889F, 0x889F},
      {"A with a voiced mark", 0x41DE, 0x41DE},
      {"a with a voiced mark is not upper-cased", 0x61DE, 0x61DE},
      {"two marks", 0xDEDE, 0xDEDE},
      {"half-width ｶﾞ", 0xB6DE, 0xB6DE},
      {"half-width ｶ", 0xB6, 0xB6},
      {"half-width ﾞ", 0xDE, 0xDE},
      {"0x80", 0x80, 0x80},
      {"0xFF", 0xFF, 0xFF},
      {"lone lead byte", 0x82, 0x82},
      {"NUL", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_unit(c.unit), c.normal)
        << c.what << " (" << std::hex << c.unit << ")";
  }
}

TEST(NormalizeUnit, MapsEverySymbolOfTheFullWidthRow) {
  // In code order 0x8140-0x81AC, with 0x817F (no character) left out; the
  // order itself is checked so that no code is skipped or doubled.
  struct Case {
    const char* full;
    const char* normal;
  };
  const Case cases[] = {
      {"　", " "}, {"、", ","}, {"。", "."}, {"，", ","}, {"．", "."},
      {"・", "･"}, {"：", ":"}, {"；", ";"}, {"？", "?"}, {"！", "!"},
      {"゛", "ﾞ"}, {"゜", "ﾟ"}, {"´", "'"}, {"｀", "`"}, {"¨", "."},
      {"＾", "^"}, {"￣", "~"}, {"＿", "_"}, {"ヽ", "ヽ"}, {"ヾ", "ヾ"},
      {"ゝ", "ゝ"}, {"ゞ", "ゞ"}, {"〃", "〃"}, {"仝", "仝"}, {"々", "々"},
      {"〆", "〆"}, {"〇", "〇"}, {"ー", "-"}, {"―", "-"}, {"‐", "-"},
      {"／", "/"}, {"＼", "\\"}, {"～", "-"}, {"∥", "|"}, {"｜", "|"},
      {"…", "･"}, {"‥", "･"}, {"‘", "`"}, {"’", "'"}, {"“", "\""},
      {"”", "\""}, {"（", "("}, {"）", ")"}, {"〔", "["}, {"〕", "]"},
      {"［", "["}, {"］", "]"}, {"｛", "["}, {"｝", "]"}, {"〈", "<"},
      {"〉", ">"}, {"《", "<"}, {"》", ">"}, {"「", "｢"}, {"」", "｣"},
      {"『", "｢"}, {"』", "｣"}, {"【", "["}, {"】", "]"}, {"＋", "+"},
      {"－", "-"}, {"±", "±"}, {"×", "*"}, {"÷", "/"}, {"＝", "="},
      {"≠", "≠"}, {"＜", "<"}, {"＞", ">"}, {"≦", "<"}, {"≧", ">"},
      {"∞", "∞"}, {"∴", "∴"}, {"♂", "♂"}, {"♀", "♀"}, {"°", "°"},
      {"′", "′"}, {"″", "″"}, {"℃", "℃"}, {"￥", "\\"}, {"＄", "$"},
      {"￠", "￠"}, {"￡", "￡"}, {"％", "%"}, {"＃", "#"}, {"＆", "&"},
      {"＊", "*"}, {"＠", "@"}, {"§", "§"}, {"☆", "☆"}, {"★", "★"},
      {"○", "○"}, {"●", "●"}, {"◎", "◎"}, {"◇", "◇"}, {"◆", "◆"},
      {"□", "□"}, {"■", "■"}, {"△", "△"}, {"▲", "▲"}, {"▽", "▽"},
      {"▼", "▼"}, {"※", "*"}, {"〒", "〒"}, {"→", "→"}, {"←", "←"},
      {"↑", "↑"}, {"↓", "↓"}, {"〓", "〓"},
  };
  ASSERT_EQ(std::size(cases), 108u);
  CharUnit expected_code = 0x8140;
  for (const Case& c : cases) {
    CharUnit code = unit_of(sj(c.full));
    EXPECT_EQ(code, expected_code) << c.full;
    expected_code = next_code(code);
    EXPECT_EQ(normalize_unit(code), unit_of(sj(c.normal))) << c.full;
  }
}

// Normalizes each unit of `from` and compares it with the unit at the same
// place in `to`, which is written in canonical form. The units of `from`
// must be consecutive codes starting at `first_code`, so that the fixture
// covers a whole row.
void expect_row(const std::vector<CharUnit>& from,
                const std::vector<CharUnit>& to, CharUnit first_code) {
  ASSERT_EQ(from.size(), to.size());
  CharUnit expected_code = first_code;
  for (std::size_t i = 0; i < from.size(); ++i) {
    EXPECT_EQ(from[i], expected_code) << "fixture position " << i;
    expected_code = next_code(expected_code);
    EXPECT_EQ(normalize_unit(from[i]), to[i]) << std::hex << from[i];
  }
}

void expect_row(std::string_view from, std::string_view to,
                CharUnit first_code) {
  expect_row(units_of(from), units_of(to), first_code);
}

// The katakana row in canonical form: ヰ and ヱ keep their full-width codes.
const char kHalfWidthKana[] =
    "ｧｱｨｲｩｳｪｴｫｵ"
    "ｶｶﾞｷｷﾞｸｸﾞｹｹﾞｺｺﾞ"
    "ｻｻﾞｼｼﾞｽｽﾞｾｾﾞｿｿﾞ"
    "ﾀﾀﾞﾁﾁﾞｯﾂﾂﾞﾃﾃﾞﾄ"
    "ﾄﾞﾅﾆﾇﾈﾉﾊﾊﾞﾊﾟﾋ"
    "ﾋﾞﾋﾟﾌﾌﾞﾌﾟﾍﾍﾞﾍﾟﾎﾎﾞ"
    "ﾎﾟﾏﾐﾑﾒﾓｬﾔｭﾕ"
    "ｮﾖﾗﾘﾙﾚﾛﾜﾜヰ"
    "ヱｦﾝｳﾞｶｹ";

TEST(NormalizeUnit, MapsEveryKatakana) {
  expect_row(sj("ァアィイゥウェエォオ"
                "カガキギクグケゲコゴ"
                "サザシジスズセゼソゾ"
                "タダチヂッツヅテデト"
                "ドナニヌネノハバパヒ"
                "ビピフブプヘベペホボ"
                "ポマミムメモャヤュユ"
                "ョヨラリルレロヮワヰ"
                "ヱヲンヴヵヶ"),
             sj(kHalfWidthKana), 0x8340);
}

TEST(NormalizeUnit, MapsEveryHiraganaLikeItsKatakana) {
  // ゐ and ゑ keep their own codes, so they are checked apart.
  std::string hiragana = sj("ぁあぃいぅうぇえぉお"
                            "かがきぎくぐけげこご"
                            "さざしじすずせぜそぞ"
                            "ただちぢっつづてでと"
                            "どなにぬねのはばぱひ"
                            "びぴふぶぷへべぺほぼ"
                            "ぽまみむめもゃやゅゆ"
                            "ょよらりるれろゎわ");
  std::vector<CharUnit> half_units = units_of(sj(kHalfWidthKana));
  half_units.resize(79);  // ァ to ワ, like ぁ to わ
  expect_row(units_of(hiragana), half_units, 0x829F);
  EXPECT_EQ(normalize_unit(unit_of(sj("ゐ"))), 0x82EE);
  EXPECT_EQ(normalize_unit(unit_of(sj("ゑ"))), 0x82EF);
  EXPECT_EQ(normalize_unit(unit_of(sj("を"))), 0xA6);
  EXPECT_EQ(normalize_unit(unit_of(sj("ん"))), 0xDD);
}

TEST(NormalizeUnit, MapsFullWidthDigitsAndLetters) {
  expect_row(sj("０１２３４５６７８９"), "0123456789", 0x824F);
  expect_row(sj("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"),
             "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0x8260);
  expect_row(sj("ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ"),
             "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0x8281);
}

TEST(NormalizeUnit, PropertiesOverAllUnits) {
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    CharUnit unit = static_cast<CharUnit>(u);
    CharUnit normal = normalize_unit(unit);
    if (unit != 0) {
      ASSERT_NE(normal, 0) << std::hex << u;
    }
    if (unit <= 0xFF) {
      ASSERT_LE(normal, 0xFF) << std::hex << u;
    }
    // A canonical form is its own canonical form.
    ASSERT_EQ(normalize_unit(normal), normal) << std::hex << u;
  }
  EXPECT_EQ(normalize_unit(0), 0);
}

TEST(NormalizeUnit, ChangesOnlyTheThreeRangesLettersAndTheProlongedMark) {
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    bool in_tables = (u >= 0x8140 && u <= 0x81AC) ||
                     (u >= 0x824F && u <= 0x829A) ||
                     (u >= 0x829F && u <= 0x8396);
    bool changes = u == 0xB0 || (u >= 'a' && u <= 'z') || in_tables;
    if (!changes) {
      ASSERT_EQ(normalize_unit(static_cast<CharUnit>(u)), u) << std::hex << u;
    }
    // What fast paths are told: a unit outside these never changes.
    if (!normalization_may_change(static_cast<CharUnit>(u))) {
      ASSERT_EQ(normalize_unit(static_cast<CharUnit>(u)), u) << std::hex << u;
    }
  }
}

}  // namespace
}  // namespace navu
