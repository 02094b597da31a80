// SPDX-License-Identifier: MIT
#include "utf8/utf8_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sjis_literal.h"

namespace navu {
namespace {

using navu::testing::sj;

// Checks that Shift_JIS text comes out as UTF-8, with U+FFFD for what cannot be read. The fixture
// holds a converter from Shift_JIS to UTF-8 for the length of one test, and the helper utf8()
// appends to an empty string so that results compare directly.
class Utf8OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_converter(&from_sjis_, Encoding::kUtf8, Encoding::kShiftJis));
  }
  void TearDown() override { close_converter(&from_sjis_); }

  std::string utf8(std::string_view sjis) {
    std::string out;
    append_shift_jis_as_utf8(&out, &from_sjis_, sjis);
    return out;
  }

  Converter from_sjis_;
};

TEST_F(Utf8OutputTest, TextIsConverted) {
  EXPECT_EQ(utf8(sj("#カード                 [かーど]")), "#カード                 [かーど]");
  EXPECT_EQ(utf8(sj("①と髙と～、ｶｰﾄﾞ→参照")), "①と髙と～、ｶｰﾄﾞ→参照");
  EXPECT_EQ(utf8(""), "");
}

TEST_F(Utf8OutputTest, UnreadableBytesBecomeOneReplacementEachAndTheRestIsKept) {
  struct Case {
    const char* what;
    std::string sjis;
    std::string utf8;
  };
  // 0x81 before a blank goes alone, because 0x20 is no trail byte, and the blank survives. 0x85
  // 0x40 has the form of a pair, so both bytes share one U+FFFD.
  const Case cases[] = {
      {"unassigned pair", sj("前") + "\x85\x40" + sj("後"), "前\uFFFD後"},
      {"lead byte before a blank or a tab", "a\x81 b\x9f\tz", "a\uFFFD b\uFFFD\tz"},
      {"bytes that never begin a character", "\x80x\xa0y\xfd\xfe\xff", "\uFFFDx\uFFFDy\uFFFD\uFFFD\uFFFD"},
      {"lead byte at the end", sj("末尾") + "\x81", "末尾\uFFFD"},
      {"two unreadable pairs in a row", "\x85\x40\x86\xa0!", "\uFFFD\uFFFD!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Text already in the string has to stay in front of what is appended.
    std::string appended = "kept";
    append_shift_jis_as_utf8(&appended, &from_sjis_, c.sjis);
    EXPECT_EQ(appended, "kept" + c.utf8);
  }
}

TEST_F(Utf8OutputTest, LongLinesAreConvertedWhole) {
  std::string sjis, expected;
  // Each turn adds four UTF-8 bytes, 12000 in all, so the 4096-byte buffer has to be filled at
  // least three times.
  for (int i = 0; i < 3000; ++i) {  // more than one conversion buffer
    sjis += sj("語a");
    expected += "語a";
  }
  sjis += "\x85\x40";
  expected += "\uFFFD";
  EXPECT_EQ(utf8(sjis), expected);
}

}  // namespace
}  // namespace navu
