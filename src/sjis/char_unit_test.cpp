// SPDX-License-Identifier: MIT
#include "sjis/char_unit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

// Walks the whole text and returns its units, checking on the way that the
// position only moves forward and that the final 0 leaves it in place.
std::vector<CharUnit> walk(std::string_view text) {
  // Only EXPECT checks are used here, because the ASSERT macros return without a value and cannot
  // stand in a function that returns one.
  std::vector<CharUnit> units;
  std::size_t position = 0;
  for (;;) {
    std::size_t before = position;
    CharUnit unit = next_unit(text, &position);
    if (unit == 0) {
      EXPECT_EQ(position, before) << "the end must not move the position";
      // A second call from the same place must give 0 again, so a caller may ask once more after
      // the end without reading on.
      EXPECT_EQ(next_unit(text, &position), 0) << "the end must stay the end";
      break;
    }
    EXPECT_GT(position, before);
    EXPECT_LE(position, text.size());
    // The size of a unit can be told from its value: a first byte is never NUL, so two joined
    // bytes make at least 0x0100, while a single byte is at most 0xFF.
    EXPECT_EQ(position - before, unit > 0xFF ? 2u : 1u)
        << "unit " << std::hex << unit;
    units.push_back(unit);
  }
  return units;
}

TEST(IsSjisLead, ExactlyTheTwoLeadRanges) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. All 256 values are tried, so the neighbours of both ranges (0x80, 0xA0, 0xDF, 0xFD) are
  // covered too.
  for (int b = 0; b < 256; ++b) {
    bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(is_sjis_lead(static_cast<unsigned char>(b)), expected)
        << "byte " << std::hex << b;
  }
}

TEST(NextUnit, SplitsTextsIntoUnits) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<CharUnit> units;
  };
  // Texts holding a NUL are built with an explicit length, since a plain literal would be cut at
  // the NUL. "\xDE" "A" is written in two pieces because the hex escape would otherwise take the A
  // as another digit. In "\xB6\xDE\xDE" the first mark joins 0xB6, and the second begins a unit
  // with nothing after it, so it stays 0x00DE.
  const Case cases[] = {
      {"empty text", "", {}},
      {"ASCII", "Ab1", {0x41, 0x62, 0x31}},
      {"two-byte characters", sj("カード"), {0x834A, 0x815B, 0x8368}},
      {"kanji with an ASCII trail byte", sj("陰a"), {0x8941, 0x61}},
      {"half-width kana without marks", "\xB6\xB7", {0xB6, 0xB7}},
      {"half-width kana and voiced mark", sj("ｶﾞｷﾟ"), {0xB6DE, 0xB7DF}},
      {"mark after an ASCII letter", "A\xDE", {0x41DE}},
      {"mark after a digit", "1\xDF", {0x31DF}},
      {"mark after a blank", " \xDE", {0x20DE}},
      {"mark after a mark", "\xDE\xDE", {0xDEDE}},
      {"second mark stands alone", "\xB6\xDE\xDE", {0xB6DE, 0x00DE}},
      {"mark at the start", "\xDE" "A", {0xDE, 0x41}},
      {"lead byte takes a following mark", "\x83\xDE\xDE", {0x83DE, 0xDE}},
      {"lead byte takes a following lead byte", "\x82\x82\xA0",
       {0x8282, 0xA0}},
      {"mark after a two-byte character", sj("カ") + "\xDE",
       {0x834A, 0x00DE}},
      {"full-width mark is its own unit", sj("カ゛"), {0x834A, 0x814A}},
      {"non-lead high bytes stay single", "\x80\xA0\xFD\xFE\xFF",
       {0x80, 0xA0, 0xFD, 0xFE, 0xFF}},
      {"non-lead high byte with a mark", "\xFD\xDE", {0xFDDE}},
      {"lone lead byte at the end", "a\x82", {0x61, 0x0082}},
      {"lone lead byte alone", "\xE0", {0x00E0}},
      {"two-byte then lone lead byte", sj("あ") + "\x9F", {0x82A0, 0x009F}},
      {"NUL ends the text", std::string("ab\0cd", 5), {0x61, 0x62}},
      {"NUL at the start", std::string("\0a", 2), {}},
      {"lead byte before a NUL stands alone", std::string("\x82\0\xA0", 3),
       {0x0082}},
      {"NUL is not joined to a mark", std::string("\xB6\0\xDE", 3), {0xB6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(walk(c.bytes), c.units);
  }
}

TEST(NextUnit, NeverLooksPastTheEndOfTheView) {
  // The bytes behind each view would join with its last byte if they were
  // read.
  struct Case {
    const char* what;
    std::string buffer;
    std::size_t length;
    std::vector<CharUnit> units;
  };
  // In the last case three of four bytes are in view: 0x82 0xA0 form a unit, and the next 0x82 is
  // left alone although its trail byte follows in the buffer.
  const Case cases[] = {
      {"letter before a hidden mark", "A\xDE", 1, {0x41}},
      {"kana before a hidden mark", "\xB6\xDF", 1, {0xB6}},
      {"lead byte before a hidden trail byte", sj("あ"), 1, {0x0082}},
      {"character before a hidden lead byte", sj("あい"), 3, {0x82A0, 0x82}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The view is cut from the full buffer, so the hidden byte really lies in memory right behind
    // it and a read too far would show up as a joined unit.
    EXPECT_EQ(walk(std::string_view(c.buffer.data(), c.length)), c.units);
  }
}

TEST(NextUnit, StartsAtTheGivenPosition) {
  std::string text = sj("aカ");
  // The text is the bytes 61 83 4A, so position 1 is the lead byte and the unit ends at 3, the
  // size of the text.
  std::size_t position = 1;
  EXPECT_EQ(next_unit(text, &position), 0x834A);
  EXPECT_EQ(position, 3u);
  // Position 7 is past the size of 3, not equal to it, so the end test has to be "at or beyond".
  position = 7;  // beyond the end: nothing is read
  EXPECT_EQ(next_unit(text, &position), 0);
  EXPECT_EQ(position, 7u);
}

}  // namespace
}  // namespace navu
