// SPDX-License-Identifier: MIT
#include "utf8/piece_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utf8/utf8_output.h"

namespace navu {
namespace {

constexpr std::string_view kArrowSjis = "\x81\xA8";

class PieceTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_converter(&from_shift_jis_, Encoding::kUtf8, Encoding::kShiftJis));
    append_kept(&face_, 0x1F600);
  }
  void TearDown() override { close_converter(&from_shift_jis_); }
  // A piece converted on its own, with nothing carried in or out.
  std::string alone(std::string_view piece) {
    std::string out;
    append_shift_jis_as_utf8(&out, &from_shift_jis_, piece);
    return out;
  }
  Converter from_shift_jis_;
  std::string face_;  // 😀's kept form
};

// Pieces of one scan in turn: their text, and the word each refers to.
TEST_F(PieceTextTest, ACutCharacterComesWholeWithTheNextPieceAndLinksFollowIt) {
  struct Shown {
    std::string text;
    std::string word;  // UTF-8: text[link.begin, link.end); empty without a link
    bool cut = false;
  };
  struct Case {
    const char* what;
    TextEncoding encoding;
    std::vector<std::string> pieces;
    std::vector<Shown> shown;
  };
  const std::string head = face_.substr(0, 5);
  const std::string tail = face_.substr(5);
  const std::string arrow(kArrowSjis);
  const Case cases[] = {
      {"a character cut by a piece's end", TextEncoding::kUtf8,
       {"a" + head, tail + "b"}, {{"a", ""}, {"😀b", ""}}},
      {"a whole character at a piece's end stays there", TextEncoding::kUtf8,
       {"a" + face_, "b"}, {{"a😀", ""}, {"b", ""}}},
      {"a link behind a carried character", TextEncoding::kUtf8,
       {face_ + head, tail + arrow + "key (2)"}, {{"😀", ""}, {"😀→key (2)", "key"}}},
      {"a link ahead of a cut character, the word ending before it", TextEncoding::kUtf8,
       {arrow + "ab (1)" + head, tail}, {{"→ab (1)", "ab"}, {"😀", ""}}},
      {"a word cut inside its last character", TextEncoding::kUtf8,
       {arrow + "ab" + head, tail}, {{"→ab", "ab", true}, {"😀", ""}}},
      {"any other encoding read converted", TextEncoding::kEucJp,
       {head, tail}, {{"", ""}, {"😀", ""}}},
      // No kept form is carried in Shift_JIS text: its 0xFF bytes are no
      // character.
      {"Shift_JIS", TextEncoding::kShiftJis,
       {"a" + head, tail + arrow + "key"}, {{alone("a" + head), ""},
                                            {alone(tail + arrow + "key"), "key"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PieceText pieces(&from_shift_jis_, c.encoding);
    ASSERT_EQ(c.pieces.size(), c.shown.size());
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      SCOPED_TRACE(i);
      PieceLink link;
      const std::string text = pieces.piece(c.pieces[i], &link);
      EXPECT_EQ(text, c.shown[i].text);
      EXPECT_EQ(text.substr(link.begin, link.end - link.begin), c.shown[i].word);
      EXPECT_EQ(link.cut, c.shown[i].cut);
      if (!link.empty()) {
        EXPECT_EQ(alone(link.word), c.shown[i].word);
      }
    }
  }
}

TEST_F(PieceTextTest, EachScanStartsAfresh) {
  const std::string head = face_.substr(0, 5);
  const std::string tail = face_.substr(5);
  PieceText pieces(&from_shift_jis_, TextEncoding::kUtf8);
  // Without and with a piece taken apart by the caller, the same text.
  EXPECT_EQ(pieces.piece(head), "");
  const CutCharacters::Split split = pieces.split(tail + "b" + head);
  EXPECT_EQ(split.completed + pieces.utf8(std::string_view(tail + "b" + head)
                                              .substr(split.begin, split.end - split.begin)),
            "😀b");
  // The character the last scan held is dropped, not handed to this one.
  pieces.start(&from_shift_jis_, TextEncoding::kUtf8);
  EXPECT_EQ(pieces.piece(tail + "c"), alone(tail + "c"));
  EXPECT_EQ(pieces.piece("d" + face_), "d😀");
}

}  // namespace
}  // namespace navu
