// SPDX-License-Identifier: MIT
#include "dict/match.h"

#include <gtest/gtest.h>

#include <string>

#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

// Checks each pair first for equality, then as a prefix. "CPU" against the key "CPUs" fails the
// first and passes the second; with the two swapped both fail, since a key shorter than the word
// cannot begin with it.
TEST(MatchTest, PlainHeadwordComparison) {
  struct Case {
    std::string word, key;
    bool exact, prefix;
  };
  const Case cases[] = {
      {"CPU", "CPU", true, true},
      {"CPU", "CPUs", false, true},
      {"CPUs", "CPU", false, false},
      {"cpu", "CPU", false, false},
      {"", "", true, true},
      {"", "ANY", false, true},
      {"A", "", false, false},
      {sj("カ"), sj("カード"), false, true},
      {std::string("\x83", 1), sj("カ"), false, true},  // a byte-wise prefix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word + " / " + c.key);
    // Made anew for each case: prefix_match is switched on below and would otherwise carry over
    // into the next case's exact check.
    Settings settings;
    EXPECT_EQ(match_headword(settings, c.word, c.key) == 0, c.exact);
    settings.prefix_match = true;
    EXPECT_EQ(match_headword(settings, c.word, c.key) == 0, c.prefix);
  }
}

TEST(MatchTest, PlainLineSearchIsByteWise) {
  struct Case {
    std::string line, word;
    bool found;
  };
  const Case cases[] = {
      {"central processing unit", "processing", true},
      {"central processing unit", "Processing", false},
      {"abc", "", true},
      {"", "", false},
      {"", "a", false},
      {"ab", "abc", false},
      {sj("陰"), "A", true},          // 0x8941: its second byte is "A"
      {sj("ア"), "A", true},          // 0x8341
      {sj("→"), "\x81\xA8", true},
  };
  // One object serves all cases, so the loop has to leave it as it found it.
  Settings settings;
  for (const Case& c : cases) {
    EXPECT_EQ(line_contains_word(settings, c.line, c.word) == 0, c.found)
        << '"' << c.line << "\" / \"" << c.word << '"';
    settings.prefix_match = true;  // has no effect on the line search
    EXPECT_EQ(line_contains_word(settings, c.line, c.word) == 0, c.found);
    // Puts the shared settings back, so that the next case's first check runs without prefix_match
    // again.
    settings.prefix_match = false;
  }
}

TEST(MatchTest, FuzzySettingChoosesTheFuzzyForms) {
  Settings settings;
  settings.fuzzy = true;
  EXPECT_EQ(match_headword(settings, "abc", sj("ＡＢＣ")), 0);
  // The key has one unit more than the word, so normalizing alike is not enough until prefix_match
  // is set.
  EXPECT_NE(match_headword(settings, "abc", sj("ＡＢＣＤ")), 0);
  settings.prefix_match = true;
  EXPECT_EQ(match_headword(settings, "abc", sj("ＡＢＣＤ")), 0);
  EXPECT_EQ(line_contains_word(settings, sj("これはＣＰＵです"), "cpu"), 0);
  // The full-width letters are the bytes 0x82 0x62, 0x82 0x6F and 0x82 0x74, so a byte-wise search
  // finds no "cpu" among them.
  settings.fuzzy = false;
  EXPECT_NE(line_contains_word(settings, sj("これはＣＰＵです"), "cpu"), 0);
}

// The case 陰A is the bytes 0x89 0x41 0x41: the first "A" found, at offset 1, is a trail byte, and
// the search has to go on to offset 2 instead of giving up there.
TEST(MatchTest, WholeUnitLineSearchNeverStartsOrEndsInsideAUnit) {
  struct Case {
    std::string line, word;
    bool plain, fuzzy;
  };
  const Case cases[] = {
      {sj("陰"), "A", false, false},          // "A" is the trail byte of 0x8941
      {sj("ア"), "A", false, false},
      {sj("アイ"), sj("アイ"), true, true},
      {sj("xアイy"), sj("イ"), true, true},
      {sj("ガ"), sj("ｶ"), false, false},      // ｶ would end inside ガ (ｶﾞ)
      {sj("ｶﾞ"), sj("ｶ"), false, false},      // one unit
      {sj("カード"), sj("ｶｰﾄﾞ"), false, true},
      {sj("これはＣＰＵです"), "cpu", false, true},
      {sj("これはＣＰＵです"), sj("ＣＰＵ"), true, true},
      {sj("陰A"), "A", true, true},           // the second, whole "A"
      {sj("x→y"), "\x81\xA8", true, true},
      {"\x82\x81\xA8", "\x81\xA8", false, false},  // across two units
      {"abc", "", true, true},
      {"", "", false, false},
  };
  for (const Case& c : cases) {
    // The plain check relies on fuzzy being off in a new Settings, so it has to come before the
    // line that turns fuzzy on.
    Settings settings;
    EXPECT_EQ(line_contains_whole_word(settings, c.line, c.word) == 0, c.plain)
        << "plain: \"" << c.line << "\" / \"" << c.word << '"';
    settings.fuzzy = true;
    EXPECT_EQ(line_contains_whole_word(settings, c.line, c.word) == 0, c.fuzzy)
        << "fuzzy: \"" << c.line << "\" / \"" << c.word << '"';
  }
}

}  // namespace
}  // namespace navu
