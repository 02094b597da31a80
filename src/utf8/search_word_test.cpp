// SPDX-License-Identifier: MIT
#include "utf8/search_word.h"

#include <gtest/gtest.h>

#include "sjis_literal.h"

namespace navu {
namespace {

using navu::testing::sj;

// Checks how a UTF-8 search word becomes Shift_JIS and what message a failed word gets. The
// fixture opens a converter from UTF-8 to Shift_JIS before each test and closes it afterwards. The
// words go through convert_search_word, and where it fails, its result goes on to
// describe_word_problem with the same word, because the message reads the offending byte from the
// word at the result's offset.
class SearchWordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The target encoding comes first, the source second. A failed ASSERT in SetUp keeps the test
    // body from running with a converter that did not open.
    ASSERT_TRUE(open_converter(&to_sjis_, Encoding::kShiftJis, Encoding::kUtf8));
  }
  void TearDown() override { close_converter(&to_sjis_); }
  Converter to_sjis_;
};

TEST_F(SearchWordTest, ConvertsWordsThatCp932Holds) {
  const char* const words[] = {"", "CPU", "カード", "ｶｰﾄﾞ", "①～ⅰ髙", "-Z", "→参照"};
  for (const char* word : words) {
    SCOPED_TRACE(word);
    // The old text has to be gone afterwards. The empty word shows this best, as nothing is
    // appended for it and only the clearing can remove the text.
    std::string sjis = "left over";
    WordConversion result = convert_search_word(&to_sjis_, word, &sjis);
    EXPECT_EQ(result.status, WordStatus::kConverted);
    EXPECT_EQ(sjis, sj(word));
  }
}

TEST_F(SearchWordTest, NamesTheFirstCharacterThatCp932Lacks) {
  struct Case {
    const char* word;
    std::size_t offset;
    const char* character;
    std::int32_t code_point;
    const char* message;
  };
  // Offsets count bytes, not characters: カ takes three, so the 한 behind it is at 3. Code points
  // are padded to four digits (U+00E9) but may have five (U+1F600).
  const Case cases[] = {
      {"한", 0, "한", 0xD55C,
       "navu-utf8: the search word holds \"한\" (U+D55C), which Shift_JIS cannot represent"},
      {"カ한😀", 3, "한", 0xD55C,
       "navu-utf8: the search word holds \"한\" (U+D55C), which Shift_JIS cannot represent"},
      {"ab😀한", 2, "😀", 0x1F600,
       "navu-utf8: the search word holds \"😀\" (U+1F600), which Shift_JIS cannot represent"},
      {"café", 3, "é", 0xE9,
       "navu-utf8: the search word holds \"é\" (U+00E9), which Shift_JIS cannot represent"},
      {"€", 0, "€", 0x20AC,
       "navu-utf8: the search word holds \"€\" (U+20AC), which Shift_JIS cannot represent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::string sjis;
    // Without a fourth argument an unrepresentable character refuses the word, so the conversion
    // stops at the first one and a second, as in "ab😀한", goes unnamed.
    WordConversion result = convert_search_word(&to_sjis_, c.word, &sjis);
    EXPECT_EQ(result.status, WordStatus::kNotRepresentable);
    EXPECT_EQ(result.offset, c.offset);
    EXPECT_EQ(result.character, c.character);
    EXPECT_EQ(result.code_point, c.code_point);
    EXPECT_EQ(describe_word_problem("navu-utf8", c.word, result), c.message);
  }
}

TEST_F(SearchWordTest, InvalidUtf8IsReportedBeforeAnyConversion) {
  struct Case {
    std::string word;
    std::size_t offset;
    const char* message;
  };
  // The hint needs every byte to fit Shift_JIS: 0x83 with J (0x4A) is a lead and its trail, while
  // 0xB6 0xB0 0xC4 0xDE are four single half-width katakana. 0xFF and 0x80 are neither, so they
  // get no hint.
  const Case cases[] = {
      {"\xff", 0, "navu-utf8: the search word is not valid UTF-8 (byte 0xFF at offset 0)"},
      // Shift_JIS bytes get a hint, unless a UTF-8 character stands among
      // them.
      {"\x83J\x81[\x83h", 0,
       "navu-utf8: the search word is not valid UTF-8 (byte 0x83 at offset 0); it reads as "
       "Shift_JIS: navu takes Shift_JIS words, navu-utf8 UTF-8 ones"},
      {"CPU\xb6\xb0\xc4\xde", 3,
       "navu-utf8: the search word is not valid UTF-8 (byte 0xB6 at offset 3); it reads as "
       "Shift_JIS: navu takes Shift_JIS words, navu-utf8 UTF-8 ones"},
      {"カ\x83J", 3, "navu-utf8: the search word is not valid UTF-8 (byte 0x83 at offset 3)"},
      // A lead byte without its second byte is no Shift_JIS.
      {"\x83", 0, "navu-utf8: the search word is not valid UTF-8 (byte 0x83 at offset 0)"},
      {"a\x80", 1, "navu-utf8: the search word is not valid UTF-8 (byte 0x80 at offset 1)"},
      // The character CP932 lacks comes first, but the encoding is wrong as a whole.
      {"한\xc0\xaf", 3, "navu-utf8: the search word is not valid UTF-8 (byte 0xC0 at offset 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.word));
    std::string sjis;
    WordConversion result = convert_search_word(&to_sjis_, c.word, &sjis);
    EXPECT_EQ(result.status, WordStatus::kInvalidUtf8);
    EXPECT_EQ(result.offset, c.offset);
    EXPECT_EQ(describe_word_problem("navu-utf8", c.word, result), c.message);
  }
}

}  // namespace
}  // namespace navu
