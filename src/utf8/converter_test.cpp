// SPDX-License-Identifier: MIT
#include "utf8/converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

// Opens a converter for one test and closes it at the end.
struct OpenConverter {
  Converter converter;
  // The initializer of `opened` runs before this body, so the result assigned here stays. After a
  // failed open the handle is null and the destructor does nothing.
  OpenConverter(Encoding to, Encoding from) { opened = open_converter(&converter, to, from); }
  ~OpenConverter() { close_converter(&converter); }
  bool opened = false;
};

// Converts the whole text with an output buffer of `chunk` bytes, calling
// convert() again while the buffer runs out; stops at any other status.
std::string convert_all(Converter* converter, std::string_view text, std::size_t chunk,
                        ConvertStatus* last) {
  std::string all;
  std::vector<char> buffer(chunk);
  for (;;) {
    ConvertResult result = convert(converter, text, buffer.data(), buffer.size());
    // Appended before the status is looked at, so the text converted ahead of a stop is kept.
    all.append(buffer.data(), result.written);
    text.remove_prefix(result.read);
    *last = result.status;
    if (result.status != ConvertStatus::kOutputFull) return all;
    // A buffer smaller than the next character's output gives kOutputFull with nothing read: with
    // a chunk of 2, the three UTF-8 bytes of 語 never fit.
    if (result.read == 0) return all;  // would never progress
  }
}

// Each row is checked in both directions, so `cp932` has to be the code the converter itself picks
// for the character; another code for the same character would fail on the way back.
struct RoundTrip {
  const char* what;
  const char* utf8;
  const char* cp932;  // the bytes CP932 gives it
};

// Characters of CP932 beyond plain Shift_JIS (NEC specials, NEC-selected
// and IBM extensions) and the ones whose mapping differs from JIS.
const RoundTrip kRoundTrips[] = {
    {"ASCII", "ABC xyz", "ABC xyz"},
    {"kana and kanji", "カード辞書", "\x83\x4a\x81\x5b\x83\x68\x8e\xab\x8f\x91"},
    {"half-width katakana", "ｶｰﾄﾞ", "\xb6\xb0\xc4\xde"},
    {"NEC special: circled digit", "①", "\x87\x40"},
    {"NEC special: roman numeral", "Ⅹ", "\x87\x5d"},
    {"IBM extension: small roman numeral", "ⅰ", "\xfa\x40"},
    {"IBM extension kanji", "髙", "\xfb\xfc"},
    {"full-width tilde", "～", "\x81\x60"},
    {"parallel", "∥", "\x81\x61"},
    {"full-width minus", "－", "\x81\x7c"},
    {"full-width not sign", "￢", "\x81\xca"},
};

TEST(ConverterTest, ConvertsBothWaysWithTheCp932Repertoire) {
  OpenConverter to_sjis(Encoding::kShiftJis, Encoding::kUtf8);
  OpenConverter to_utf8(Encoding::kUtf8, Encoding::kShiftJis);
  ASSERT_TRUE(to_sjis.opened);
  ASSERT_TRUE(to_utf8.opened);
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.what);
    ConvertStatus status;
    // 64 bytes hold the whole output of any row, so one call is enough: カード辞書 takes 10 bytes in
    // CP932 and 15 in UTF-8.
    EXPECT_EQ(convert_all(&to_sjis.converter, c.utf8, 64, &status), c.cp932);
    EXPECT_EQ(status, ConvertStatus::kDone);
    EXPECT_EQ(convert_all(&to_utf8.converter, c.cp932, 64, &status), c.utf8);
    EXPECT_EQ(status, ConvertStatus::kDone);
  }
}

TEST(ConverterTest, ReportsWhereConversionStops) {
  struct Case {
    const char* what;
    Encoding to, from;
    std::string input;
    ConvertStatus status;
    // Also the offset of the sequence that stopped the conversion, counted in input bytes: カ
    // before the stop gives 2 from CP932, though its output is three bytes long.
    std::size_t read;
    std::string output;
  };
  // What follows a lead byte decides the status: 0x81 before a blank is kInvalid, since a blank
  // cannot be a second byte, while 0x81 as the last byte is kIncomplete, since the second byte may
  // still come.
  const Case cases[] = {
      {"unassigned CP932 pair", Encoding::kUtf8, Encoding::kShiftJis, "ab\x85\x40z",
       ConvertStatus::kInvalid, 2, "ab"},
      {"lead byte before a blank", Encoding::kUtf8, Encoding::kShiftJis, sj("カ") + "\x81 z",
       ConvertStatus::kInvalid, 2, "カ"},
      {"byte 0xFF", Encoding::kUtf8, Encoding::kShiftJis, "a\xff", ConvertStatus::kInvalid, 1,
       "a"},
      {"lead byte at the end", Encoding::kUtf8, Encoding::kShiftJis, "ab\x81",
       ConvertStatus::kIncomplete, 2, "ab"},
      {"Hangul has no CP932 form", Encoding::kShiftJis, Encoding::kUtf8, "a한b",
       ConvertStatus::kInvalid, 1, "a"},
      {"emoji has no CP932 form", Encoding::kShiftJis, Encoding::kUtf8, "😀",
       ConvertStatus::kInvalid, 0, ""},
      {"UTF-8 cut short", Encoding::kShiftJis, Encoding::kUtf8, "x\xe3\x82",
       ConvertStatus::kIncomplete, 1, "x"},
      {"empty input", Encoding::kUtf8, Encoding::kShiftJis, "", ConvertStatus::kDone, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenConverter converter(c.to, c.from);
    ASSERT_TRUE(converter.opened);
    char buffer[64];
    // Calls convert() once rather than through convert_all(), so that `read` is the count of this
    // one call.
    ConvertResult result = convert(&converter.converter, c.input, buffer, sizeof buffer);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.read, c.read);
    // The output is not null-terminated; only `written` tells where it ends.
    EXPECT_EQ(std::string(buffer, result.written), c.output);
  }
}

TEST(ConverterTest, AFullOutputBufferIsResumedWithoutLoss) {
  OpenConverter to_utf8(Encoding::kUtf8, Encoding::kShiftJis);
  ASSERT_TRUE(to_utf8.opened);
  // Mixes one-byte and two-byte codes, and a one-byte character among three-byte ones in UTF-8, so
  // that the buffer runs out at varying points.
  const std::string utf8 = "語①ｶﾞ-→ⅰ髙";
  const std::string sjis = sj(utf8);
  char small[4];  // room for one UTF-8 character of three bytes at a time
  ConvertResult first = convert(&to_utf8.converter, sjis, small, sizeof small);
  // 語 fills three of the four bytes and ① needs three more, so the call stops between the two,
  // having read only the two bytes of 語.
  EXPECT_EQ(first.status, ConvertStatus::kOutputFull);
  EXPECT_EQ(first.read, 2u);
  EXPECT_EQ(std::string(small, first.written), "語");
  // 3 is the smallest chunk that can work, as the widest character here takes three bytes. With 4,
  // ﾞ and the hyphen fill the buffer exactly; with 64 the text's 22 bytes fit in one call.
  for (std::size_t chunk : {3, 4, 5, 7, 64}) {
    SCOPED_TRACE(chunk);
    ConvertStatus status;
    EXPECT_EQ(convert_all(&to_utf8.converter, sjis, chunk, &status), utf8);
    EXPECT_EQ(status, ConvertStatus::kDone);
  }
}

// All three calls share one converter, since the test is about what an earlier call might leave in
// it.
TEST(ConverterTest, AStopDoesNotSpoilTheNextCall) {
  OpenConverter to_sjis(Encoding::kShiftJis, Encoding::kUtf8);
  ASSERT_TRUE(to_sjis.opened);
  char buffer[16];
  // Stops inside a three-byte sequence. Were these two bytes kept, the next input would be read as
  // their continuation.
  EXPECT_EQ(convert(&to_sjis.converter, "\xe3\x82", buffer, sizeof buffer).status,
            ConvertStatus::kIncomplete);
  EXPECT_EQ(convert(&to_sjis.converter, "한", buffer, sizeof buffer).status,
            ConvertStatus::kInvalid);
  // Succeeds only if convert() starts from the initial state after both kinds of stop.
  ConvertResult next = convert(&to_sjis.converter, "語", buffer, sizeof buffer);
  EXPECT_EQ(next.status, ConvertStatus::kDone);
  EXPECT_EQ(std::string(buffer, next.written), sj("語"));
}

TEST(ConverterTest, ClosingTwiceIsHarmless) {
  // A bare Converter, not OpenConverter, because the test does the closing itself and looks at the
  // handle after each close.
  Converter converter;
  ASSERT_TRUE(open_converter(&converter, Encoding::kUtf8, Encoding::kShiftJis));
  close_converter(&converter);
  EXPECT_EQ(converter.handle, nullptr);
  close_converter(&converter);
  EXPECT_EQ(converter.handle, nullptr);
}

}  // namespace
}  // namespace navu
