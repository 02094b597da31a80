// SPDX-License-Identifier: MIT
#include "hazard_dictionaries.h"

#include "sjis_literal.h"

namespace navu::testing {

std::string dos(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += sj(line) + "\r\n";
  return text;
}

std::vector<std::pair<std::string, std::string>> hazard_dictionaries() {
  std::vector<std::pair<std::string, std::string>> all;
  all.push_back({"CR LF, references, fuzzy forms",
                 dos({"辞書", "----", "#カード                 [かーど]", "磁気カードなど。→メモリ",
                      "", "#ｶｰﾄﾞﾘｰﾀﾞｰ", "カードを読む装置。", "", "#メモリ", "記憶装置。→ＲＡＭ",
                      "#ＲＡＭ (1)", "読み書きできるメモリ。", "#ram", "小文字。", "#①番",
                      "丸数字。髙橋さん。～と∥と－と￢。", "#ﾊﾟｰﾄﾞ", "半角の濁点。"}) +
                     "\x1a"});
  // Line ends of every kind and stray carriage returns.
  all.push_back({"carriage returns",
                 sj("題\r\r\n-\n#カード\rの\r\n体\r\r\r\n\r#カ\r\nカード本文\n#キー\r"
                    "\r\r\n本\r文\r\n")});
  // A 0x1A in the middle: nothing behind it counts.
  all.push_back({"0x1A inside",
                 sj("題\n-\n#カード\nある。\n#キー\nカー") + "\x1a" + sj("ド\n#カード\n隠れた。\n")});
  // Lines beyond 1023 bytes, with two-byte characters across the cuts, and
  // the word behind a cut.
  {
    std::string long_body;
    for (int i = 0; i < 700; ++i) long_body += sj("あ");
    std::string odd = "x";
    for (int i = 0; i < 700; ++i) odd += sj("カ");
    all.push_back({"long lines",
                   sj("題\n-\n#カード\n") + long_body + sj("カード\n") + odd + sj("キー\n#") +
                       odd + sj(" [長]\n本文。カード\n#キー\n") + long_body + "\n"});
  }
  // An entry far longer than the reader's block, found by its last line:
  // full text goes back to its start, a seek the file has to carry out.
  {
    std::string long_entry = sj("題\n-\n#長い項目\n");
    for (int i = 0; i < 6000; ++i) long_entry += sj("あいうえお漢字ｶﾅまじりの本文、その") + std::to_string(i) + "\r\n";
    all.push_back({"an entry longer than a block", long_entry + sj("最後にキー\n#キー\n短い。\n")});
  }
  // NULs end a line's text, and no final line feed.
  all.push_back({"NULs, no final line feed",
                 sj("題\n-\n#カ") + std::string("\0", 1) + sj("ード\n本\0文カード\n#カード\nおわり")});
  return all;
}

}  // namespace navu::testing
