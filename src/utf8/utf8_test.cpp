// SPDX-License-Identifier: MIT
#include "utf8/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace navu {
namespace {

// Checks decode_utf8 against two tables. Well-formed text must give its code point and the number
// of bytes it takes, tried at both ends of each length, such as U+07FF in two bytes and U+0800 in
// three. Malformed text must give kInvalidUtf8 and a size of 1.
TEST(Utf8Test, DecodesEveryLengthAtItsLimits) {
  struct Case {
    // Holds its own length, so the NUL case stays one byte long instead of ending up empty.
    std::string text;
    std::int32_t code_point;
    std::size_t size;
  };
  const Case cases[] = {
      {std::string("\0", 1), 0x00, 1}, {"A", 0x41, 1},        {"\x7f", 0x7F, 1},
      {"\xc2\x80", 0x80, 2},            {"é", 0xE9, 2},        {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},       {"カ", 0x30AB, 3},     {"\xed\x9f\xbf", 0xD7FF, 3},
      {"\xee\x80\x80", 0xE000, 3},      {"\xef\xbf\xbd", 0xFFFD, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4}, {"😀", 0x1F600, 4},    {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"カード", 0x30AB, 3},  // only the first character is read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects 0, so a size left unset fails.
    std::size_t size = 0;
    EXPECT_EQ(decode_utf8(c.text, &size), c.code_point);
    EXPECT_EQ(size, c.size);
  }
}

TEST(Utf8Test, RejectsWhatIsNoCharacter) {
  const char* const cases[] = {
      "\x80",              // a continuation byte alone
      "\xbf",              //
      "\xc3",              // cut short
      "\xe3\x82",          //
      "\xf0\x9f\x98",      //
      "\xc3(",             // a non-continuation where one belongs
      "\xe3\x82z",         //
      "\xc0\xaf",          // overlong forms
      "\xc1\xbf",          //
      "\xe0\x9f\xbf",      //
      "\xf0\x8f\xbf\xbf",  //
      "\xed\xa0\x80",      // surrogates
      "\xed\xbf\xbf",      //
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
      "\xf8\x88\x80\x80\x80",
      "\xfe",
      "\xff",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    std::size_t size = 0;
    EXPECT_EQ(decode_utf8(text, &size), kInvalidUtf8);
    // One byte even for "\xc3(", so that a caller stepping by size still meets the "(".
    EXPECT_EQ(size, 1u);
  }
}

}  // namespace
}  // namespace navu
