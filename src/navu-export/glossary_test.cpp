// SPDX-License-Identifier: MIT
#include "navu-export/glossary.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "process.h"
#include "sjis_literal.h"

namespace navu::exporter {
namespace {

using navu::testing::sj;
using navu::testing::TempDir;
using navu::testing::write_file;

TEST(HeadwordReadingTest, OnlyBracketedKanaBehindTheHeadwordIsAReading) {
  struct Case {
    const char* text;
    const char* reading;
  };
  const Case cases[] = {
      {"CPU                    [しーぴーゆー]", "しーぴーゆー"},
      {"CPU [シーピーユー]", "シーピーユー"},
      {"キー (2)               [きー]", "きー"},
      {"キー [きー] (2)", "きー"},  // a homonym number behind it
      {"ｶｰﾄﾞ [ｶｰﾄﾞ]  ", "ｶｰﾄﾞ"},    // half-width, trailing blanks
      {"プロセッサ [processor]", ""},
      {"漢字 [漢字]", ""},
      {"CPU [しーぴー ゆー]", ""},  // a blank inside
      {"CPU[しー]", ""},             // no blank before the bracket
      {" [かな]", ""},               // no headword before it
      {"[かな]", ""},
      {"CPU []", ""},
      {"CPU [しー] more", ""},  // not at the end
      {"CPU", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(headword_reading(sj(c.text)), sj(c.reading)) << c.text;
  }
  // "]" as the second byte of a two-byte character (ア is 0x83 0x41; 0x815D
  // is "]"'s full-width neighbour): never taken for the bracket.
  EXPECT_EQ(headword_reading("X [\x82\xa0\x83\x5d"), "");
}

struct Read {
  std::string title;
  std::string description;
  std::vector<std::string> keys;
  std::vector<std::string> scattered;
  // Each entry: its key, then its lines with links shown as <KEY>.
  std::vector<std::vector<std::string>> entries;
  std::vector<std::string> readings;
  std::vector<std::string> left_out;
  std::size_t links = 0;
  std::size_t unresolved = 0;
};

Read read_dictionary(const std::string& cp932) {
  TempDir dir;
  write_file(dir.file("T.DIC"), cp932);
  Glossary glossary;
  std::string problem;
  std::string doubt;
  Read read;
  EXPECT_TRUE(glossary.open(dir.file("T.DIC"), std::nullopt, &problem, &doubt)) << problem;
  read.title = glossary.title();
  read.description = glossary.description();
  for (std::uint32_t i = 0; i < glossary.keys().size(); ++i) {
    read.keys.emplace_back(glossary.keys().key(i));
    if (glossary.scattered(i)) read.scattered.emplace_back(glossary.keys().key(i));
  }
  for (const LeftOut& item : glossary.left_out()) read.left_out.push_back(item.headword);
  std::uint32_t expected_sequence = 1;
  EXPECT_TRUE(glossary.for_each_entry([&](const Entry& entry) {
    EXPECT_EQ(entry.sequence, expected_sequence++);
    std::vector<std::string> shown = {std::string(glossary.keys().key(entry.key))};
    if (!entry.reading.empty()) read.readings.push_back(entry.reading);
    for (const Line& line : entry.lines()) {
      std::string text = line.text;
      if (line.link_key != KeyTable::kNone) {
        EXPECT_EQ(text.substr(line.link_at, line.link_size), glossary.keys().key(line.link_key));
        text.insert(line.link_at + line.link_size, ">");
        text.insert(line.link_at, "<");
      }
      shown.push_back(text);
    }
    read.entries.push_back(shown);
    return true;
  }));
  read.links = glossary.links();
  read.unresolved = glossary.unresolved();
  return read;
}

TEST(GlossaryTest, KeysPreambleAndWhichKeysAreScattered) {
  const Read read = read_dictionary(sj(
      "題名\r\n"
      "\r\n"
      "説明の一行目\r\n説明の二行目\r\n"
      "----\r\n"
      "#キー (1)\r\n鍵盤の。\r\n"
      "#メモリ\r\n記憶装置。→キー\r\n"
      "\r\n"
      "#キー (2)\r\n錠の。\r\n"
      "#キー (3)\r\n手がかり。→ない言葉\r\n"
      "\r\n"
      "外の行\r\n"
      "#CPU\r\n中央。\r\n#CPU (2)\r\n二つ目。\r\n"));
  EXPECT_EQ(read.title, "題名");
  EXPECT_EQ(read.description, "説明の一行目\n説明の二行目");
  EXPECT_EQ(read.keys, (std::vector<std::string>{"キー", "メモリ", "CPU"}));
  // キー's entries are apart; CPU's follow one another.
  EXPECT_EQ(read.scattered, (std::vector<std::string>{"キー"}));
  const std::vector<std::vector<std::string>> expected = {
      {"キー", "#キー (1)", "鍵盤の。"},
      {"メモリ", "#メモリ", "記憶装置。→<キー>"},
      {"キー", "#キー (2)", "錠の。"},
      {"キー", "#キー (3)", "手がかり。→ない言葉"},
      {"CPU", "#CPU", "中央。"},
      {"CPU", "#CPU (2)", "二つ目。"},
  };
  EXPECT_EQ(read.entries, expected);
  EXPECT_EQ(read.links, 1u);
  EXPECT_EQ(read.unresolved, 1u);
}

TEST(GlossaryTest, ReadingsOfBothLayouts) {
  const Read read = read_dictionary(
      sj("t\n-\n#CPU                    [しーぴーゆー]\n中央。→CPU\n#ＣＰＵ\n全角。\n"
         "#CPU (2) [しーぴーゆー]\n二つ目。\n"));
  const std::vector<std::vector<std::string>> expected = {
      {"CPU", "#CPU                    [しーぴーゆー]", "中央。→<CPU>"},
      {"ＣＰＵ", "#ＣＰＵ", "全角。"},
      {"CPU", "#CPU (2) [しーぴーゆー]", "二つ目。"},
  };
  EXPECT_EQ(read.entries, expected);
  EXPECT_EQ(read.readings, (std::vector<std::string>{"しーぴーゆー", "しーぴーゆー"}));
  EXPECT_EQ(read.scattered, (std::vector<std::string>{"CPU"}));
}

TEST(GlossaryTest, LinesAreThoseTheReaderReads) {
  // Carriage returns vanish, 0x1A ends the file, NULs end a line's text,
  // a line beyond 1023 bytes reads as several, an empty key is left out,
  // and an arrow straddling two characters makes no link.
  std::string long_line(1500, 'x');
  const Read read = read_dictionary(
      "T\r\n-\r\n#A\rB\r\nbody\r\r\n#C\r\n" + long_line + "\r\n#\r\nno key\r\n#D\r\nd" +
      std::string("\0", 1) + "hidden\r\n#E\r\n\x82\x81\xa8" "A\r\n#F\r\n\x81\xa8" "AB\r\n" +
      "\x1a#G\r\n");
  const std::vector<std::vector<std::string>> expected = {
      {"AB", "#AB", "body"},
      {"C", "#C", std::string(1023, 'x'), std::string(477, 'x')},
      {"D", "#D", "d"},
      {"E", "#E", "ａｨA"},
      {"F", "#F", "→<AB>"},
  };
  EXPECT_EQ(read.entries, expected);
  EXPECT_EQ(read.left_out, (std::vector<std::string>{"#"}));
  EXPECT_EQ(read.links, 1u);
}

TEST(GlossaryTest, ACharacterCp932HasNotThatAPiecesEndCutsGoesWholeToTheNextLine) {
  // In CP932 form a face takes 12 bytes: 86 of them are cut after 85 and
  // 3 bytes. Behind 1003 bytes, "→g😀" fills the piece but for 5 bytes,
  // and the second face is cut: the reader's word is no key, although its
  // whole characters are.
  std::string faces;
  for (int i = 0; i < 86; ++i) faces += "😀";
  const std::string filler(1003, 'x');
  const Read read = read_dictionary("T\n" + faces + "\n-\n#e\n" + faces + "→f\n#f\n" + filler +
                                    "→g😀😀\n#g😀\ng.\n");
  EXPECT_EQ(read.description, faces);
  const std::string shown(faces, 0, faces.size() - 4);
  const std::vector<std::vector<std::string>> expected = {
      {"e", "#e", shown, "😀→<f>"},
      {"f", "#f", filler + "→g😀", "😀"},
      {"g😀", "#g😀", "g."},
  };
  EXPECT_EQ(read.entries, expected);
  EXPECT_EQ(read.links, 1u);
  EXPECT_EQ(read.unresolved, 1u);
}

TEST(GlossaryTest, AFileThatIsNoDictionaryIsRefused) {
  TempDir dir;
  write_file(dir.file("T.DIC"), "no preamble end\n#A\n");
  Glossary glossary;
  std::string problem;
  std::string doubt;
  EXPECT_FALSE(glossary.open(dir.file("T.DIC"), std::nullopt, &problem, &doubt));
  EXPECT_NE(problem.find(dir.file("T.DIC") + ": "), std::string::npos) << problem;
  EXPECT_FALSE(glossary.open(dir.file("NONE.DIC"), std::nullopt, &problem, &doubt));
}

}  // namespace
}  // namespace navu::exporter
