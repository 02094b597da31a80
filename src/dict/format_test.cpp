// SPDX-License-Identifier: MIT
#include "dict/format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace navu {
namespace {

std::string padded(const std::string& headword, const std::string& tail) {
  return headword + std::string(22 - headword.size(), ' ') + tail;
}

TEST(KeyTest, KeysOfHeadwordTexts) {
  struct Case {
    std::string text;
    std::string key;
  };
  const Case cases[] = {
      {"CPU", "CPU"},
      {padded("CPU", " [shi-pi-yu-]"), "CPU"},            // padding and reading go
      {padded("CPU", " ["), "CPU"},                       // exactly 24 bytes
      {padded("CPU", " "), padded("CPU", " ")},           // 23 bytes: too short to cut
      {"CPU [reading]", "CPU [reading]"},                 // " [" elsewhere stays
      {std::string(23, 'x') + " [r]", std::string(23, 'x') + " [r]"},  // bracket at 24
      {std::string(22, ' ') + " [r]", " "},               // all blanks: one blank kept
      {padded("A B ", " [r]"), "A B"},                    // only trailing blanks go
      {padded("A\t", " [r]"), "A\t"},                     // a tab is no blank
      {"X (2)", "X"},                                     // homonym number
      {"X (2) more", "X"},
      {"X (a)", "X (a)"},                                 // not a number
      {"X (a) (2)", "X (a) (2)"},                         // only the first " (" counts
      {"X (", "X ("},
      {"X(2)", "X(2)"},
      {padded("X (3)", " [r]"), "X"},                     // both rules
      {padded("X", " [r (2)]"), "X"},                     // the number was cut away first
      {" X", " X"},                                       // a leading blank stays
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(key_of(c.text)), c.key) << '"' << c.text << '"';
  }
}

// What fast paths rely on: a key is a prefix of its text, and one that is
// shorter ends right before a blank.
TEST(KeyTest, AKeyIsAPrefixCutOnlyBeforeABlank) {
  std::mt19937 random(7);
  const char alphabet[] = {' ', ' ', '(', '[', '1', 'x', '\x81', '\xde'};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t size = random() % 40;
    for (std::size_t i = 0; i < size; ++i) text += alphabet[random() % sizeof alphabet];
    if (round % 3 == 0 && text.size() >= 24) {
      text[22] = ' ';
      text[23] = '[';
    }
    const std::size_t n = key_length(text);
    ASSERT_LE(n, text.size()) << text;
    if (n < text.size()) {
      ASSERT_EQ(text[n], ' ') << text;
    }
  }
}

TEST(FormatTest, WhatALineIs) {
  EXPECT_TRUE(closes_preamble("-"));
  EXPECT_TRUE(closes_preamble("--- end"));
  EXPECT_FALSE(closes_preamble(""));
  EXPECT_FALSE(closes_preamble(" -"));
  EXPECT_TRUE(is_headword_line("#CPU"));
  EXPECT_TRUE(is_headword_line("#"));
  EXPECT_FALSE(is_headword_line(" #CPU"));
  EXPECT_FALSE(is_headword_line(""));
  EXPECT_TRUE(ends_entry(""));
  EXPECT_TRUE(ends_entry("#next"));
  EXPECT_FALSE(ends_entry("body"));
  EXPECT_EQ(headword_text("# CPU"), " CPU");

  std::string_view text;
  EXPECT_FALSE(reference_text("no arrow", &text));
  ASSERT_TRUE(reference_text("see \x81\xA8Y and \x81\xA8Z", &text));
  EXPECT_EQ(text, "Y and \x81\xA8Z");  // the first arrow counts
  ASSERT_TRUE(reference_text("end\x81\xA8", &text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(reference_text("\x82\x81\xA8x", &text));  // across a character boundary
  EXPECT_EQ(text, "x");
}

TEST(FormatTest, LinkableReferences) {
  struct Case {
    std::string_view line;
    bool linkable;
    std::size_t arrow;
    std::size_t key_size;
  };
  const Case cases[] = {
      {"\x81\xA8X", true, 0, 1},
      {"see \x81\xA8memory (2) more", true, 4, 6},  // the key stops at a homonym number
      {"\x82\xA0\x81\xA8Y", true, 2, 1},            // behind a two-byte character
      {"\x82\x81\xA8x", false, 0, 0},                // the arrow's bytes straddle a character
      {"end\x81\xA8", false, 0, 0},                   // no key behind it
      {"no arrow", false, 0, 0},
  };
  for (const Case& c : cases) {
    std::size_t arrow = 99;
    std::size_t key_size = 99;
    EXPECT_EQ(linkable_reference(c.line, &arrow, &key_size), c.linkable) << c.line;
    if (c.linkable) {
      EXPECT_EQ(arrow, c.arrow) << c.line;
      EXPECT_EQ(key_size, c.key_size) << c.line;
    }
  }
}

}  // namespace
}  // namespace navu
