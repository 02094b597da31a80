// SPDX-License-Identifier: MIT
#include "utf8/detect_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

// Pins down what decide_encoding answers for sample byte strings, and how encoding names are
// parsed and listed. Two builders make the longer inputs: this one lays out UTF-16 in either byte
// order, ascii_lines makes padding that pushes the telling text deep into a file. One table goes
// through the in-memory overload with nothing told, another passes a told encoding, and a large
// sample goes through a ReadAt callback that counts the bytes asked for. The tests share only
// constants, so they can run in any order.
std::string utf16(std::u16string_view text, bool little, bool mark) {
  std::string out;
  if (mark) out = little ? "\xff\xfe" : "\xfe\xff";
  for (char16_t c : text) {
    // Each code unit is split by value, so the result does not depend on the byte order of the
    // host: U+8F9E gives 0x8F and 0x9E, written 9E 8F when little and 8F 9E otherwise.
    const char high = static_cast<char>(c >> 8);
    const char low = static_cast<char>(c & 0xFF);
    out += little ? low : high;
    out += little ? high : low;
  }
  return out;
}

// "EUC 辞書\n-----\n#ねこ\n猫。\n" in EUC-JP, and "辞書\n-\n#カード\n札。\n" in
// ISO-2022-JP, as iconv writes them.
const std::string kEucJp = "EUC \xbc\xad\xbd\xf1\n-----\n#\xa4\xcd\xa4\xb3\n\xc7\xad\xa1\xa3\n";
// ESC $ B switches to two-byte characters and ESC ( B back to ASCII, so no byte is above 0x7F. The
// pairs are those of EUC-JP without the high bit: "<-" is 3C 2D here and BC AD in kEucJp.
const std::string kIso2022Jp =
    "\x1b$B<-=q\x1b(B\n-\n#\x1b$B%+!<%I\x1b(B\n\x1b$B;%!#\x1b(B\n";

// The CR LF line ends matter for the samples without a mark: in UTF-16LE they are 0D 00 0A 00,
// which puts the NULs on one side of the byte pairs.
const std::u16string kJapanese = u"辞書\r\n-----\r\n#ねこ\r\n猫。ネコ科の動物。\r\n#いぬ\r\n犬。\r\n";

// Whole lines of 71 bytes are added behind a 5-byte start until `bytes` is reached, so the result
// may run up to 70 bytes over: 70000 gives 986 lines and 70011 bytes, past the first 64 KiB.
std::string ascii_lines(std::size_t bytes) {
  std::string text = "-\n#a\n";
  while (text.size() < bytes) text += std::string(70, 'x') + "\n";
  return text;
}

struct Case {
  const char* what;
  std::string bytes;
  TextEncoding encoding;
  // When this is not kNone, the row's `encoding` is only a filler and is not compared.
  ForeignEncoding foreign = ForeignEncoding::kNone;
  std::size_t mark = 0;
  std::string message = {};  // what is said of the choice; empty: nothing
};

// Compared as a whole with what describe_doubt returns, so a change of its wording must be made
// here too.
const std::string kMayBeEucJp =
    "read as Shift_JIS, though it may be EUC-JP: too little of its text tells them apart "
    "(--encoding=euc-jp reads it so)";
const std::string kMayBeUtf8 =
    "read as Shift_JIS, though it may be UTF-8: too little of its text tells them apart "
    "(--encoding=utf-8 reads it so)";

TEST(DetectEncoding, EachFileIsReadAsWhatItsTextIsAndDoubtIsSaid) {
  const std::string japanese_utf8 = "辞書\r\n-----\r\n#ねこ\r\n猫。ネコ科の動物。\r\n#いぬ\r\n犬。\r\n";
  // Samples with NULs inside literals need an explicit length, as a plain literal would end at the
  // first NUL. Some literals are split after a hex escape because the escape would otherwise take
  // in a following letter such as E. In the row cut at the first block's end, 3 + 65531 bytes come
  // before the last kana, so two of its three bytes lie within 64 KiB and one beyond.
  const Case cases[] = {
      {"Shift_JIS", sj(japanese_utf8), TextEncoding::kShiftJis},
      {"ASCII only", "t\n-\n#a\nb\n", TextEncoding::kShiftJis},
      {"empty", "", TextEncoding::kShiftJis},
      // Half-width kana alone: a pair of them may be UTF-8 or EUC-JP too.
      {"Shift_JIS, one pair of half-width kana", "-\r\n#\xc8\xba\r\ncat\r\n",
       TextEncoding::kShiftJis, ForeignEncoding::kNone, 0, kMayBeEucJp},
      {"Shift_JIS, half-width kana ﾑｼ", "-\r\n#\xd1\xbc\r\nbug\r\n", TextEncoding::kShiftJis,
       ForeignEncoding::kNone, 0, kMayBeUtf8},
      {"Shift_JIS, ﾈ before a katakana", "-\r\n#\xc8\x83\x41\r\nx\r\n", TextEncoding::kShiftJis,
       ForeignEncoding::kNone, 0, kMayBeUtf8},
      {"Shift_JIS, half-width kana only, but more of them",
       sj("ｶｰﾄﾞ ﾘｰﾀﾞｰ\r\n-\r\n#ﾈｺ\r\nｲﾇ ﾈｺ ﾄﾘ\r\n"), TextEncoding::kShiftJis},
      {"Shift_JIS behind 64 KiB of ASCII", ascii_lines(70000) + sj("#カード\n磁気の札。\n"),
       TextEncoding::kShiftJis},
      {"Shift_JIS with NULs", sj("題\n-\n#カ") + std::string(1, '\0') + sj("ード\n本") +
                                  std::string(1, '\0') + sj("文カード\n#カード\nおわり"),
       TextEncoding::kShiftJis},
      {"ASCII with NULs", std::string("-\r\n#wo\0rd\r\nword\r\n\0#x\r\n#word\r\n\0word\r\n", 36),
       TextEncoding::kShiftJis},
      // What lies behind a 0x1A is no text.
      {"Shift_JIS, then UTF-8 behind a 0x1A", sj("題\n-\n#カード\n札\n") + "\x1a" + japanese_utf8,
       TextEncoding::kShiftJis},
      {"UTF-8", japanese_utf8, TextEncoding::kUtf8},
      {"UTF-8 behind its mark", "\xef\xbb\xbf" "t\n-\n#a\n", TextEncoding::kUtf8,
       ForeignEncoding::kNone, 3},
      {"UTF-8 with one Latin-1 byte",
       "\xe8\xbe\x9e\xe6\x9b\xb8\n-\n#\xe3\x82\xab\xe3\x83\xbc\xe3\x83\x89\ncard\n\n#caf\xe9\n",
       TextEncoding::kUtf8},
      {"UTF-8 behind 64 KiB of ASCII",
       "-\n#a\n" + std::string(65600, 'x') + "\n\n#\xe3\x82\xab\xe3\x83\xbc\xe3\x83\x89\ncard\n",
       TextEncoding::kUtf8},
      {"UTF-8 behind 2 MB of ASCII", ascii_lines(2 << 20) + "#カード\n札。\n", TextEncoding::kUtf8},
      {"UTF-8 beside the sample's blocks", ascii_lines(1 << 20) + "#カード\n札。\n" + ascii_lines(1 << 20),
       TextEncoding::kUtf8},
      {"UTF-8 Latin letters", "-\n#café\nUne crème brûlée.\n", TextEncoding::kUtf8},
      {"UTF-8 cut at the first block's end",
       "\xe3\x81\x82" + std::string(64 * 1024 - 5, 'a') + "\xe3\x81\x82\n", TextEncoding::kUtf8},
      {"EUC-JP", kEucJp, TextEncoding::kEucJp},
      {"ISO-2022-JP", kIso2022Jp, TextEncoding::kIso2022Jp},
      {"UTF-16LE", utf16(kJapanese, true, false), TextEncoding::kUtf16Le},
      {"UTF-16BE", utf16(kJapanese, false, false), TextEncoding::kUtf16Be},
      {"UTF-16LE behind its mark", utf16(kJapanese, true, true), TextEncoding::kUtf16Le,
       ForeignEncoding::kNone, 2},
      {"UTF-16BE behind its mark", utf16(kJapanese, false, true), TextEncoding::kUtf16Be,
       ForeignEncoding::kNone, 2},
      {"UTF-16LE, ASCII", utf16(u"title\r\n-\r\n#word\r\nbody\r\n", true, false),
       TextEncoding::kUtf16Le},
      {"UTF-32", std::string("\xff\xfe\0\0t\0\0\0", 8), TextEncoding::kShiftJis,
       ForeignEncoding::kUtf32},
      {"UTF-32 without a mark", std::string("t\0\0\0-\0\0\0\n\0\0\0#\0\0\0a\0\0\0\n\0\0\0", 24),
       TextEncoding::kShiftJis, ForeignEncoding::kUtf32},
      {"binary", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(9, '\0') + "\n#word\n" +
                     std::string(100, '\0'),
       TextEncoding::kShiftJis, ForeignEncoding::kBinary},
      {"gzip", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\x0b\xc9\xc8\x2c\x56", 15),
       TextEncoding::kShiftJis, ForeignEncoding::kBinary},
      {"Latin-1", "Dictionnaire\n-\n#caf\xe9\nUn caf\xe9 tr\xe8s chaud. \xc0 c\xf4t\xe9, la "
                  "cr\xe8me br\xfbl\xe9" "e.\n#\xe9t\xe9\nLa saison.\n",
       TextEncoding::kShiftJis, ForeignEncoding::kLatin1},
  };
  for (const Case& c : cases) {
    // The rows share the same expectations, so a failure can be traced to its row only by this
    // label.
    SCOPED_TRACE(c.what);
    const EncodingDecision decision = decide_encoding(c.bytes);
    EXPECT_EQ(decision.foreign, c.foreign);
    if (c.foreign == ForeignEncoding::kNone) {
      // Names rather than enumerators are compared, so that a failure prints readable text. The
      // std::string on one side makes it a comparison of contents, not of pointers.
      EXPECT_EQ(encoding_name(decision.encoding), std::string(encoding_name(c.encoding)));
    }
    EXPECT_EQ(decision.mark_size, c.mark);
    // An empty message is a demand as well: a row without one fails if any doubt is reported.
    EXPECT_EQ(describe_doubt(decision), c.message);
    EXPECT_FALSE(decision.told);
  }
}

// A file whose lines end in carriage returns alone is told from its first
// bytes as a file of line feeds is, not read through to its end.
TEST(DetectEncoding, CarriageReturnsAloneEndLinesForTheWeighing) {
  std::string text = sj("辞書") + "\r-\r";
  while (text.size() < 8 * 1024 * 1024) text += "#" + sj("カード") + "\r" + sj("磁気カードなど、札のこと。") + "\r";
  std::size_t read_bytes = 0;
  const ReadAt read = [&](std::uint64_t offset, char* into, std::size_t room) {
    // The offset is checked first because the subtraction is unsigned and would wrap beyond the
    // end. Near the end the count is short: 10 bytes before it, a room of 64 KiB yields 10.
    const std::size_t n = offset >= text.size() ? 0 : std::min<std::size_t>(room, text.size() - offset);
    std::memcpy(into, text.data() + offset, n);
    // Bytes read twice count twice, so this measures the work done, not the part of the file
    // covered.
    read_bytes += n;
    return n;
  };
  const EncodingDecision decision = decide_encoding(read, text.size());
  EXPECT_EQ(decision.encoding, TextEncoding::kShiftJis);
  EXPECT_EQ(describe_doubt(decision), "");
  // The text is at least 8 MiB, so the limit allows less than a thirty-second of it to be read.
  EXPECT_LT(read_bytes, 256u * 1024);
}

TEST(DetectEncoding, AnEncodingToldIsTakenBehindAMarkOfItsOwn) {
  // A mark is skipped only when it belongs to the told encoding: FF FE counts 2 bytes for UTF-16LE
  // but 0 for UTF-16BE, where it stays part of the text.
  const struct {
    std::string bytes;
    TextEncoding told;
    std::size_t mark;
  } cases[] = {
      {"\xef\xbb\xbf" "t\n-\n", TextEncoding::kUtf8, 3},
      {"\xef\xbb\xbf" "t\n-\n", TextEncoding::kShiftJis, 0},
      {utf16(u"t\n-\n", true, true), TextEncoding::kUtf16Le, 2},
      {utf16(u"t\n-\n", true, true), TextEncoding::kUtf16Be, 0},
      {kEucJp, TextEncoding::kShiftJis, 0},
      {"-\r\n#\xc8\xba\r\n", TextEncoding::kUtf8, 0},
      {"", TextEncoding::kEucJp, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(encoding_name(c.told));
    const EncodingDecision decision = decide_encoding(c.bytes, c.told);
    EXPECT_EQ(decision.encoding, c.told);
    EXPECT_EQ(decision.mark_size, c.mark);
    EXPECT_TRUE(decision.told);
    // Told encodings raise no doubt, even for the C8 BA sample, whose like is reported as doubtful
    // when the encoding is guessed.
    EXPECT_EQ(describe_doubt(decision), "");
  }
}

TEST(DetectEncoding, EncodingNames) {
  const struct {
    const char* name;
    // Empty where the name must be refused, as for "utf-16", which leaves the byte order open.
    std::optional<TextEncoding> encoding;
  } cases[] = {
      {"shift_jis", TextEncoding::kShiftJis}, {"Shift-JIS", TextEncoding::kShiftJis},
      {"SJIS", TextEncoding::kShiftJis},      {"cp932", TextEncoding::kShiftJis},
      {"utf-8", TextEncoding::kUtf8},         {"UTF8", TextEncoding::kUtf8},
      {"euc-jp", TextEncoding::kEucJp},       {"EUC_JP", TextEncoding::kEucJp},
      {"eucjp", TextEncoding::kEucJp},        {"iso-2022-jp", TextEncoding::kIso2022Jp},
      {"utf-16le", TextEncoding::kUtf16Le},   {"UTF-16BE", TextEncoding::kUtf16Be},
      {"latin1", std::nullopt},               {"", std::nullopt},
      {"utf-16", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_encoding_name(c.name), c.encoding);
    // Refused names have no encoding to dereference. For the others, the option name must parse
    // back to the same encoding, whichever alias led there.
    if (c.encoding.has_value()) {
      EXPECT_EQ(parse_encoding_name(encoding_option_name(*c.encoding)), c.encoding);
    }
  }
  // The order is checked along with the names, and it follows the enumerators of TextEncoding.
  EXPECT_EQ(encoding_option_names(), "shift_jis, utf-8, euc-jp, iso-2022-jp, utf-16le, utf-16be");
}

}  // namespace
}  // namespace navu
