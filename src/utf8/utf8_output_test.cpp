#include "utf8/utf8_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sjis_literal.h"

namespace navu {
namespace {

using navu::testing::sj;

// A writer that keeps what it is given, with the UTF-8 hook attached.
class Utf8OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_converter(&from_sjis_, Encoding::kUtf8, Encoding::kShiftJis));
    init_writer(writer_.get(), -1);
    writer_->capture = &seen_;
    output_.from_shift_jis = &from_sjis_;
    attach_utf8_output(writer_.get(), &output_);
  }
  void TearDown() override { close_converter(&from_sjis_); }

  std::string written() {
    flush_writer(writer_.get());
    return seen_;
  }

  Converter from_sjis_;
  Utf8Output output_;
  std::unique_ptr<TextWriter> writer_ = std::make_unique<TextWriter>();
  std::string seen_;
};

TEST_F(Utf8OutputTest, LinesAreConvertedAndEndInALineFeed) {
  const std::string headword = sj("#カード                 [かーど]");
  const std::string body = sj("①と髙と～、ｶｰﾄﾞ→参照");
  write_line(writer_.get(), LineKind::kHeadword, {headword});
  write_line(writer_.get(), LineKind::kBody, {body});
  write_line(writer_.get(), LineKind::kBody, {""});
  write_line(writer_.get(), LineKind::kMessage, {sj("使用方法"), "", sj("です")});
  EXPECT_EQ(written(),
            "#カード                 [かーど]\n"
            "①と髙と～、ｶｰﾄﾞ→参照\n"
            "\n"
            "使用方法です\n");
}

TEST_F(Utf8OutputTest, DictionaryNamesAreShownAsTheFileSystemSpellsThem) {
  // A UTF-8 file name, and bytes that are no CP932 at all: both unchanged.
  write_line(writer_.get(), LineKind::kHeader, {"--- ", "辞書.DIC", " ---"});
  write_line(writer_.get(), LineKind::kMessage,
             {"--- ", "\xff\x85\x40", sj(" がみつからない ---")});
  // Three parts that are no header: all of it is Shift_JIS.
  write_line(writer_.get(), LineKind::kBody, {sj("本"), sj("文"), sj("行")});
  EXPECT_EQ(written(),
            "--- 辞書.DIC ---\n"
            "--- \xff\x85\x40 がみつからない ---\n"
            "本文行\n");
}

TEST_F(Utf8OutputTest, UnreadableBytesBecomeOneReplacementEachAndTheRestIsKept) {
  struct Case {
    const char* what;
    std::string sjis;
    std::string utf8;
  };
  const Case cases[] = {
      {"unassigned pair", sj("前") + "\x85\x40" + sj("後"), "前\uFFFD後"},
      {"lead byte before a blank or a tab", "a\x81 b\x9f\tz", "a\uFFFD b\uFFFD\tz"},
      {"bytes that never begin a character", "\x80x\xa0y\xfd\xfe\xff", "\uFFFDx\uFFFDy\uFFFD\uFFFD\uFFFD"},
      {"lead byte at the end", sj("末尾") + "\x81", "末尾\uFFFD"},
      {"two unreadable pairs in a row", "\x85\x40\x86\xa0!", "\uFFFD\uFFFD!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen_.clear();
    write_line(writer_.get(), LineKind::kBody, {c.sjis});
    EXPECT_EQ(written(), c.utf8 + "\n");
    std::string appended = "kept";
    append_shift_jis_as_utf8(&appended, &from_sjis_, c.sjis);
    EXPECT_EQ(appended, "kept" + c.utf8);
  }
}

TEST_F(Utf8OutputTest, LongLinesAreConvertedWhole) {
  std::string sjis, utf8;
  for (int i = 0; i < 3000; ++i) {  // more than one conversion buffer
    sjis += sj("語a");
    utf8 += "語a";
  }
  sjis += "\x85\x40";
  utf8 += "\uFFFD";
  write_line(writer_.get(), LineKind::kBody, {sjis});
  EXPECT_EQ(written(), utf8 + "\n");
}

TEST_F(Utf8OutputTest, BoldIsForHeaderAndHeadwordLinesOnly) {
  for (bool bold : {false, true}) {
    SCOPED_TRACE(bold);
    seen_.clear();
    output_.bold_headings = bold;
    write_line(writer_.get(), LineKind::kHeader, {"--- ", "W.DIC", " ---"});
    write_line(writer_.get(), LineKind::kHeadword, {sj("#語")});
    write_line(writer_.get(), LineKind::kBody, {sj("本文")});
    write_line(writer_.get(), LineKind::kMessage, {"--- ", "X", sj(" がみつからない ---")});
    const std::string on = bold ? "\x1b[1m" : "";
    const std::string off = bold ? "\x1b[0m" : "";
    EXPECT_EQ(written(), on + "--- W.DIC ---" + off + "\n" + on + "#語" + off + "\n" +
                             "本文\n--- X がみつからない ---\n");
  }
}

TEST_F(Utf8OutputTest, DetachingRestoresTextMode) {
  detach_utf8_output(writer_.get());
  write_line(writer_.get(), LineKind::kHeadword, {sj("#語")});
  EXPECT_EQ(written(), sj("#語") + "\r\n");
}

}  // namespace
}  // namespace navu
