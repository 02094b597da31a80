// SPDX-License-Identifier: MIT
// End-to-end tests of the dictionary reader: the preamble, headword keys,
// exact, prefix and full-text matching, the text-mode rules (carriage
// returns, 0x1A, 1023-byte pieces) and reference mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

// Runs navu on dictionaries written into temporary folders and compares what it prints byte for
// byte. Tables of Case and Lookup rows go through run_cases and run_lookups, which run each row
// twice: once with navu itself and once, through expect_same_when_read, with file mapping and
// shortcuts switched off. One expected text therefore has to hold for both ways of reading. The
// test with two dictionaries writes its own files and runs navu alone.
const std::string kHeader = header("WAVE.DIC");

// The arguments are UTF-8 and are converted to Shift_JIS when the program is started; the
// dictionary and the expected output are compared or written as they are, so a row can hold bare
// line feeds, carriage returns or 0x1A. Standard error is expected to be empty for each row.
struct Case {
  const char* name;
  std::string dictionary;  // bytes of WAVE.DIC
  std::vector<std::string> args;
  std::string out;
};

// navu maps dictionaries; read instead, and with no fast path, it must
// print the same.
void expect_same_when_read(const std::string& directory, const std::vector<std::string>& args,
                           const std::string& out) {
  // No NAVU_FAIL_ALLOCATION is passed here, so a difference from the first run points to the way
  // of reading and not to a failed allocation.
  SCOPED_TRACE("read, not mapped, and no fast path");
  expect_outcome(run_faulty(directory, args, {"NAVU_FILE_MAPPING=0", "NAVU_SHORTCUTS=0"}), out, "");
}

// Each case in a folder of its own, with its dictionary as WAVE.DIC.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each row, so that no row can see the dictionary of the row before it.
    TempDir dir;
    write_file(dir.file("WAVE.DIC"), c.dictionary);
    // A fatal failure inside expect_outcome returns from that function only, so the second run and
    // the rows behind it are still made.
    expect_outcome(run_navu(dir.path(), c.args), c.out, "");
    expect_same_when_read(dir.path(), c.args, c.out);
  }
}

// Cases that share one dictionary.
struct Lookup {
  std::vector<std::string> args;
  std::string out;
};

// The dictionary is written once and read by all rows, so the rows rely on navu leaving it
// unchanged.
void run_lookups(const std::string& dictionary, const std::vector<Lookup>& lookups) {
  TempDir dir;
  write_file(dir.file("WAVE.DIC"), dictionary);
  for (const Lookup& l : lookups) {
    std::string trace;
    // The brackets make blanks visible: the rows for "CPU" and " CPU" would otherwise be hard to
    // tell apart.
    for (const std::string& a : l.args) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    expect_outcome(run_navu(dir.path(), l.args), l.out, "");
    expect_same_when_read(dir.path(), l.args, l.out);
  }
}

// A key is the headword line without "#", without a reading whose bracket stands at byte 24,
// without the blanks before it and without a number in parentheses at the end. What is cut off is
// not found, not even by /T; what stays must be typed in full for an exact match.
TEST(ReaderE2eTest, HeadwordKeys) {
  const std::string memory = "#" + padded("メモリ", "めもり") + "\n記憶装置。\n";
  // V is the 22nd letter, so the bracket stands at byte 24 without padding, and the cut is made
  // although no closing bracket follows.
  const std::string boundary = "#ABCDEFGHIJKLMNOPQRSTUV [\n境目。\n";
  const std::string long_word = "#ABCDEFGHIJKLMNOPQRSTUVW [よみ]\n長い見出し。\n";
  const std::string short_word = "#ABC [x]\n短い見出し。\n";
  // Cutting the reading leaves 22 blanks, and the look-up of a single blank expects this entry:
  // trimming stops at one blank instead of leaving an empty key.
  const std::string blank = "#" + std::string(22, ' ') + " [くうはく]\n空白だけの見出し。\n";
  const std::string space = "# CPU\n前に空白。\n";
  const std::string key0 = "#キー (0)\n零番目。\n";
  const std::string key1 = "#キー (1)\n一つ目。\n";
  const std::string key2 = "#キー (2)\n二つ目。\n";
  // The first parentheses hold no number, so nothing is cut here, not even the (2), and only the
  // full text "X (a) (2)" matches.
  const std::string paren = "#X (a) (2)\n括弧の中が数字でない。\n";
  const std::string log = "#" + padded("ログ (1)", "ろぐ") + "\n記録。\n";
  // The rows hinge on this column: long_word has its bracket at byte 25 and short_word at byte 5,
  // so both keep the reading as part of the key.
  ASSERT_EQ(sj(memory).find('['), 24u);  // "#", 22 bytes, a blank
  const std::string dictionary = dos_file("見出しの試験\n-\n" + memory + boundary + long_word +
                                          short_word + blank + space + key0 + key1 + key2 + paren +
                                          log);
  auto found = [](const std::string& entries) { return kHeader + dos(entries); };
  run_lookups(dictionary, {
      {{"メモリ"}, found(memory)},
      {{"めもり"}, ""},
      {{"/T", "めもり"}, ""},
      {{"ABCDEFGHIJKLMNOPQRSTUV"}, found(boundary)},
      {{"ABCDEFGHIJKLMNOPQRSTUVW"}, ""},
      {{"/A", "ABCDEFGHIJKLMNOPQRSTUVW"}, found(long_word)},
      {{"ABCDEFGHIJKLMNOPQRSTUVW [よみ]"}, found(long_word)},
      {{"ABC"}, ""},
      {{"ABC [x]"}, found(short_word)},
      {{" "}, found(blank)},
      {{"CPU"}, ""},
      {{" CPU"}, found(space)},
      {{"キー"}, found(key0 + key1 + key2)},
      {{"キー (1)"}, ""},
      {{"X"}, ""},
      {{"X (a)"}, ""},
      {{"X (a) (2)"}, found(paren)},
      {{"ログ"}, found(log)},
      {{"/A", "ABC"}, found(boundary + long_word + short_word)},
  });
}

// Only a line beginning with "-" closes the preamble, so "x-" does not. An entry runs to the next
// "#" line, an empty line or the end of the file. Carriage returns are dropped before a line is
// judged: "#C\rPU" has the key CPU, and a line of one carriage return is empty and ends the entry.
// 0x1A ends the file even in mid-line: of 二, 0x1A, 三 only 二 is printed, with a line end added.
TEST(ReaderE2eTest, FileStructure) {
  run_cases({
      {"preamble",
       dos_file("#CPU\n前書きの中。\nx-\n--- 前書き終わり ---\n#CPU\n本物。\n"),
       {"CPU"},
       kHeader + dos("#CPU\n本物。\n")},
      {"no line closes the preamble", dos_file("#CPU\n本文\n"), {"CPU"}, ""},
      {"ends right after the - line", dos_file("前書き\n-\n"), {"CPU"}, ""},
      {"a - line after the preamble is a body line", dos_file("-\n#CPU\n-\n続き\n"), {"CPU"},
       kHeader + dos("#CPU\n-\n続き\n")},
      {"consecutive entries", dos_file("-\n#CPU\n一\n#CPUクーラー\n二\n#RAM\n三\n"),
       {"/A", "CPU"}, kHeader + dos("#CPU\n一\n#CPUクーラー\n二\n")},
      {"one header for entries apart", dos_file("-\n#CPU\n一\n\n#RAM\n二\n\n#CPU\n三\n"),
       {"CPU"}, kHeader + dos("#CPU\n一\n#CPU\n三\n")},
      {"entry without body", dos_file("-\n#CPU\n#RAM\n二\n"), {"CPU"}, kHeader + dos("#CPU\n")},
      {"lines behind an empty line belong to no entry",
       dos_file("-\n#CPU\n一\n\n外の行\n#CPU2\n二\n"), {"/A", "CPU"},
       kHeader + dos("#CPU\n一\n#CPU2\n二\n")},
      {"nor are they searched in full text", dos_file("-\n#CPU\n一\n\n外の行\n#CPU2\n二\n"),
       {"/T", "外の行"}, ""},
      {"last line without a line feed", sj("-\n#CPU\n最後の行"), {"CPU"},
       kHeader + dos("#CPU\n最後の行\n")},
      {"bare line feeds", sj("-\n#CPU\n一\n\n#RAM\n二\n") + "\x1A", {"CPU"},
       kHeader + dos("#CPU\n一\n")},
      {"a carriage return alone is no line end", sj("-\n#C\rPU\n前\r後\n\r\n#RAM\n"), {"CPU"},
       kHeader + dos("#CPU\n前後\n")},
      {"0x1A ends the file", sj("-\n#CPU\n一\n二\x1A三\n#CPU\n四\n"), {"CPU"},
       kHeader + dos("#CPU\n一\n二\n")},
      {"0x1A in the preamble", sj("前書き\x1A\n-\n#CPU\n一\n"), {"CPU"}, ""},
  });
}

// A match in a body line is found after the headword line has gone by, so navu has to move back to
// print the entry whole. 甲 matches in its third body line and still prints from the top; 乙 matches
// twice and prints once.
TEST(ReaderE2eTest, FullText) {
  const char* text =
      "全文検索の試験\n"
      "-\n"
      "#甲\n一行目\n二行目\n三行目にネコ\n四行目\n"
      "#乙\nネコ\nまたネコ\n"
      "#丙\n何もない\n"
      "#ネコ\nネコの見出し\n"
      "\n"
      "#丁\n最後の行にネコ\n";
  const std::string printed =
      "#甲\n一行目\n二行目\n三行目にネコ\n四行目\n"
      "#乙\nネコ\nまたネコ\n"
      "#ネコ\nネコの見出し\n"
      "#丁\n最後の行にネコ\n";
  std::string bare = sj(text) + "\x1A";
  // Both forms share one expected text, because output lines end in CR LF whatever the dictionary
  // uses.
  for (const auto& [name, bytes] : {std::pair{"CR LF", dos_file(text)}, std::pair{"LF", bare}}) {
    SCOPED_TRACE(name);
    run_lookups(bytes, {
        {{"/T", "ネコ"}, kHeader + dos(printed)},
        {{"ネコ"}, kHeader + dos("#ネコ\nネコの見出し\n")},
        {{"/T", "何もない"}, kHeader + dos("#丙\n何もない\n")},
    });
  }
  // Moving back must not lose the end of the file: the bytes behind 0x1A would form a matching
  // entry if they were read.
  run_cases({
      {"0x1A still ends the file after moving back",
       sj("-\n#甲\nネコ\n二\x1A#ネコ\n隠れた行\n"), {"/T", "ネコ"},
       kHeader + dos("#甲\nネコ\n二\n")},
      {"0x1A right behind the matching line", sj("-\n#甲\n一\nネコ\x1A\n#ネコ\n隠れた行\n"),
       {"/T", "ネコ"}, kHeader + dos("#甲\n一\nネコ\n")},
  });
}

// An entry that starts early in a large file and matches far behind its
// headword line: printed whole from its headword line, and nothing behind
// the 0x1A is read even after moving back so far.
TEST(ReaderE2eTest, FullTextInLargeFile) {
  std::string text;
  // Each line is 18 bytes in Shift_JIS with CR LF, so the preamble puts the headword line more
  // than 100,000 bytes into the file.
  for (int i = 0; i < 5600; ++i) text += "前書きの行です。\n";
  text += "-\n";
  std::string printed = "#甲\n";
  // Counting from 100000 keeps the number at six digits and each line at 17 bytes. The 12000 lines
  // put 204,000 bytes between headword and match, more than one 128 KiB block.
  for (int i = 0; i < 12000; ++i) printed += "本文の行 " + std::to_string(100000 + i) + "\n";
  printed += "ここにネコ\n";
  std::string bytes = dos(text + printed) + "\x1A" + dos("#ネコ\n隠れた行\n");
  ASSERT_GT(bytes.size(), 300000u);
  run_lookups(bytes, {
      {{"/T", "ネコ"}, kHeader + dos(printed)},
      {{"甲"}, kHeader + dos(printed)},
  });
}

// A line is handled in pieces of at most 1023 bytes, and each piece is treated as a line of its
// own: it can open an entry, close the preamble or match. A line of exactly 1023 bytes leaves an
// empty second piece, which ends the entry; one of 1022 does not. A word cut by the border, as NE
// and KO after 1021 other bytes, is not found.
TEST(ReaderE2eTest, LongLines) {
  const std::string a(1023, 'a');
  const std::string b(477, 'b');
  const std::string x1023(1023, 'x');
  const std::string x1022(1022, 'x');
  // Takes bytes already in Shift_JIS, so Japanese text must go through sj first.
  auto lines = [](const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& line : v) s += line + "\r\n";
    return s;
  };
  run_cases({
      {"1500 bytes print as 1023 and 477", "-\r\n#CPU\r\n" + a + b + "\r\n" + sj("次\r\n"),
       {"CPU"}, kHeader + lines({"#CPU", a, b, sj("次")})},
      {"carriage returns do not count", "-\n#CPU\n" + std::string(500, 'a') + "\r" +
                                            std::string(1000, 'b') + "\n",
       {"CPU"},
       kHeader + lines({"#CPU", std::string(500, 'a') + std::string(523, 'b'),
                        std::string(477, 'b')})},
      {"1023 bytes end the entry", "-\n#CPU\n" + x1023 + "\n" + sj("後の行\n#CPU2\n二\n"),
       {"/A", "CPU"}, kHeader + lines({"#CPU", x1023, "#CPU2", sj("二")})},
      {"1023 bytes and CR LF end the entry",
       "-\r\n#CPU\r\n" + x1023 + "\r\n" + dos("後の行\n#CPU2\n二\n"), {"/A", "CPU"},
       kHeader + lines({"#CPU", x1023, "#CPU2", sj("二")})},
      {"1022 bytes do not", "-\n#CPU\n" + x1022 + "\n" + sj("後の行\n"), {"CPU"},
       kHeader + lines({"#CPU", x1022, sj("後の行")})},
      {"a second piece beginning with # opens an entry",
       sj("-\n#甲\n") + x1023 + sj("#CPU\n本文\n"), {"CPU"}, kHeader + dos("#CPU\n本文\n")},
      {"outside an entry too", sj("-\n#甲\n一\n\n") + x1023 + sj("#CPU\n本文\n"), {"CPU"},
       kHeader + dos("#CPU\n本文\n")},
      {"outside an entry, carriage returns do not count",
       sj("-\n\n") + std::string(500, 'x') + "\r\r" + std::string(523, 'x') + sj("#CPU\n本文\n"),
       {"CPU"}, kHeader + dos("#CPU\n本文\n")},
      {"a second piece beginning with - closes the preamble",
       sj("前書き\n") + std::string(1000, 'y') + "\r" + std::string(23, 'y') + sj("-\n#CPU\n本文\n"),
       {"CPU"}, kHeader + dos("#CPU\n本文\n")},
      {"a - at byte 1023 does not", sj("前書き\n") + std::string(1022, 'y') + sj("-\n#CPU\n本文\n"),
       {"CPU"}, ""},
      {"full text: the word in the first piece",
       sj("-\n#甲\n") + "NEKO" + std::string(1496, 'y') + "\n", {"/T", "NEKO"},
       kHeader + lines({sj("#甲"), "NEKO" + std::string(1019, 'y'), std::string(477, 'y')})},
      {"full text: the word in the second piece", sj("-\n#甲\n") + x1023 + "NEKO\n",
       {"/T", "NEKO"}, kHeader + lines({sj("#甲"), x1023, "NEKO"})},
      {"full text: a word across the two pieces",
       sj("-\n#甲\n") + std::string(1021, 'x') + "NEKO" + std::string(475, 'y') + "\n",
       {"/T", "NEKO"}, ""},
  });
}

// Words at the edges of the 128 KiB read block, where what the fast paths
// learnt in one view is carried into the next: each as the plain reading
// loop prints it.
TEST(ReaderE2eTest, WordsAtTheEdgesOfTheReadBlock) {
  auto lines = [](const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& line : v) s += line + "\r\n";
    return s;
  };
  std::vector<std::string> long_entry = {"#B"};
  // Lists the pieces in which the 90000-byte line is printed: 87 of 1023 bytes and a last one of
  // 999.
  for (std::size_t at = 0; at < 90000; at += 1023) {
    long_entry.push_back(std::string(std::min<std::size_t>(1023, 90000 - at), 'b'));
  }
  long_entry.push_back("QZ");
  // The filler lengths place single bytes and must change together with the text around them. In
  // the first row the Q of the last QZ is at offset 131071, the last byte of the first block; in
  // the last row the carriage return is at 131072, the first byte of the second. In the third,
  // 134012 bytes and the "#" fill exactly 131 pieces, so "#Z" is split there and only #E matches.
  run_cases({
      {"a body line that begins in a block's last byte, behind a trace near its end",
       "-\n" + std::string(131063, 'y') + "\nQZ\n#\nQZ\n", {"/T", "QZ"},
       kHeader + lines({"#", "QZ"})},
      {"an entry that left the block, found through a late body line",
       "-\n" + std::string(50000, 'y') + "\n#B\n" + std::string(90000, 'b') + "\nQZ\n\n" +
           std::string(60000, 'y') + "\n",
       {"/Z/T", "QZ"}, kHeader + lines(long_entry)},
      {"a word beginning with #, its # the last byte of a piece",
       "-\n#H\n" + std::string(134012, 'y') + "#Z\n\n#E\nx#Z\n", {"/T", "#Z"},
       kHeader + lines({"#E", "x#Z"})},
      {"a carriage return that joins a word, first in a block",
       "-\n" + std::string(131063, 'y') + "\n#W\nNEE\rDLE\n\n#X\nNEEDLE\n", {"/Z/T", "NEEDLE"},
       kHeader + lines({"#W", "NEEDLE", "#X", "NEEDLE"})},
  });
}

TEST(ReaderE2eTest, References) {
  const std::string memory = "#" + padded("メモリ", "めもり") + "\n";
  // The entries form a loop, 甲 to 乙 to 丙 and back, which ends because a word already in the list
  // is not added again. References are cut like keys: ロ (2) finds both numbered entries and the
  // padded メモリ finds the plain one. A blank behind the arrow stays, so "→ 鍵" finds "# 鍵".
  const std::string dictionary = dos_file(
      "参照の試験\n-\n"
      "#甲\n→乙\n"
      "#乙\n本文→丙\n"
      "#丙\n→甲\n"
      "#丁\n→乙\n"
      "#丁1\n→乙\n"
      "#丁2\n→乙\n"
      "#戊\n二つ→己→庚\n"
      "#己→庚\n矢印を含む見出し\n"
      "#庚\n終点\n"
      "#鍵\n→ 鍵\n"
      "# 鍵\n先頭に空白\n"
      "#番号\n→ロ (2)\n"
      "#ロ (1)\n一\n"
      "#ロ (2)\n二\n"
      "#長\n→" + padded("メモリ", "めもり") + "\n"
      "#メモリ\n記憶\n");
  // One header for each group, since each word looked up prints its own.
  auto found = [](const std::vector<std::string>& groups) {
    std::string out;
    for (const std::string& g : groups) out += kHeader + dos(g);
    return out;
  };
  const std::string kou = "#甲\n→乙\n", otsu = "#乙\n本文→丙\n", hei = "#丙\n→甲\n";
  run_lookups(dictionary, {
      {{"甲"}, found({kou})},
      {{"/J", "甲"}, found({kou, otsu, hei})},
      {{"/J", "丁"}, found({"#丁\n→乙\n", otsu, hei, kou})},
      {{"/J/A", "丁"}, found({"#丁\n→乙\n#丁1\n→乙\n#丁2\n→乙\n", otsu, hei, kou})},
      {{"/J", "戊"}, found({"#戊\n二つ→己→庚\n", "#己→庚\n矢印を含む見出し\n", "#庚\n終点\n"})},
      {{"/J", "鍵"}, found({"#鍵\n→ 鍵\n", "# 鍵\n先頭に空白\n"})},
      {{"/J", "番号"}, found({"#番号\n→ロ (2)\n", "#ロ (1)\n一\n#ロ (2)\n二\n"})},
      {{"/J", "長"}, found({"#長\n→" + padded("メモリ", "めもり") + "\n", "#メモリ\n記憶\n"})},
  });
}

// An arrow at the end of a line refers to the empty word. It equals only an empty key, but begins
// each key under /A. Under /T it is found in any body line, so 乙, which has none, is left out.
TEST(ReaderE2eTest, EmptyReference) {
  run_cases({
      {"matches the empty key", dos_file("-\n#空\n末尾が矢印→\n#\n空の見出し\n#甲\n一\n"),
       {"/J", "空"}, kHeader + dos("#空\n末尾が矢印→\n") + kHeader + dos("#\n空の見出し\n")},
      {"collected once, matches every key by prefix",
       dos_file("-\n#空\n末尾が矢印→\n#空2\nこれも→\n#甲\n一\n"), {"/J/A", "空"},
       kHeader + dos("#空\n末尾が矢印→\n#空2\nこれも→\n") + kHeader +
           dos("#空\n末尾が矢印→\n#空2\nこれも→\n#甲\n一\n")},
      {"in full text every entry with a body line", dos_file("-\n#空\n→\n#甲\n一\n#乙\n#丙\n二\n"),
       {"/J/T", "空"}, kHeader + dos("#空\n→\n") + kHeader + dos("#空\n→\n#甲\n一\n#丙\n二\n")},
  });
}

// References found in several dictionaries for one word are looked up in
// the order found, each in every dictionary.
TEST(ReaderE2eTest, ReferencesFromSeveralDictionaries) {
  TempDir dir;
  write_file(dir.file("D1.DIC"), dos_file("-\n#甲\nD1の甲→乙\n#丙\nD1の丙\n"));
  write_file(dir.file("D2.DIC"), dos_file("-\n#甲\nD2の甲→丙\n#乙\nD2の乙\n"));
  // D1 yields 乙 and D2 yields 丙, so 乙 comes first although its entry is in D2. A dictionary
  // without a match prints no header.
  expect_outcome(run_navu(dir.path(), {"/J", "甲", "D1", "D2"}),
                 header("D1.DIC") + dos("#甲\nD1の甲→乙\n") + header("D2.DIC") +
                     dos("#甲\nD2の甲→丙\n") + header("D2.DIC") + dos("#乙\nD2の乙\n") +
                     header("D1.DIC") + dos("#丙\nD1の丙\n"),
                 "");
}

}  // namespace
}  // namespace navu::testing
