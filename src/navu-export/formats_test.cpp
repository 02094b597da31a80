// SPDX-License-Identifier: MIT
// The rules the formats' readers hold the files to: StarDict's order of
// words and their length, dictd's folding and numbers, and how articles
// are written for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "navu-export/article_text.h"
#include "navu-export/dictd_writer.h"
#include "navu-export/stardict_writer.h"
#include "navu-export/yomitan_writer.h"

namespace navu::exporter {
namespace {

// Checks the text rules of the three formats on values in memory, without writing a dictionary.
// Most tests run a table of inputs and expected results through one function and name the failing
// input in the message. The article test builds its entries with entry_of() and passes the same
// article to all three append functions, so that their results can be compared side by side.
TEST(StarDictOrderTest, AsciiLettersFoldedThenBytes) {
  // The order sdcv's binary search expects, smallest first.
  const std::vector<std::string> ordered = {"", "[", "_", "A", "a", "AB", "ab", "b", "B2",
                                            "b2", "Z", "z", "é", "カード", "漢"};
  // Each pair is compared both ways, and each word with itself, so the result has to be exactly
  // -1, 0 or 1. "[" and "_" come before "A" because letters count as lower case, from 0x61 up; "A"
  // and "a" then tie and their bytes decide.
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      const int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(stardict_compare(ordered[i], ordered[j]), expected)
          << "\"" << ordered[i] << "\" against \"" << ordered[j] << "\"";
    }
  }
}

TEST(StarDictOrderTest, LongWordsAreCutOnACharacterBoundary) {
  EXPECT_EQ(stardict_word(std::string(255, 'a')), std::string(255, 'a'));
  EXPECT_EQ(stardict_word(std::string(256, 'a')), std::string(255, 'a'));
  std::string kana;
  for (int i = 0; i < 100; ++i) kana += "カ";  // 300 bytes
  EXPECT_EQ(stardict_word(kana).size(), 255u);  // 85 whole characters
  EXPECT_EQ(stardict_word(kana), kana.substr(0, 255));
  std::string mixed = "x" + kana;  // a character would straddle byte 255
  // One byte and 84 characters of three make 253; the next character would end at 256.
  EXPECT_EQ(stardict_word(mixed), mixed.substr(0, 253));
}

TEST(DictdTest, FoldingAsDictdDoesUnderAUtf8Locale) {
  struct Case {
    const char* key;
    const char* folded;
  };
  // The full-width blank becomes an ASCII one, while the full-width letters are lower-cased but
  // stay full-width. "→!?" folds to nothing and still counts as a success.
  const Case cases[] = {
      {"Hello World", "hello world"}, {"Ab-c", "abc"},     {"C++", "c"},
      {"ＣＰＵ", "ｃｐｕ"},          {"カード", "カード"}, {"00-database-short", "00databaseshort"},
      {"a\tb", "a b"},                {"全角　空白", "全角 空白"}, {"→!?", ""},
      {"Ärger", "ärger"},
  };
  for (const Case& c : cases) {
    std::string folded;
    ASSERT_TRUE(dictd_fold(c.key, &folded));
    EXPECT_EQ(folded, c.folded) << c.key;
  }
}

TEST(DictdTest, NumbersInDictdsBase64) {
  // 71 is 1 * 64 + 7, hence "BH". The largest 32-bit number has two bits left above five full
  // digits: 3 is "D", then five times "/".
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "A"}, {1, "B"}, {28, "c"}, {63, "/"}, {64, "BA"}, {71, "BH"}, {4096, "BAA"},
      {0xFFFFFFFFull, "D/////"}, {0x100000000ull, "EAAAAA"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(dictd_number(value), text) << value;
}

Entry entry_of(const std::vector<std::pair<std::string, std::string>>& lines) {
  // Each line: its text, and the part of it that links (empty: none).
  Entry entry;
  for (const auto& [text, link] : lines) {
    Line line;
    line.text = text;
    if (!link.empty()) {
      // Any number other than KeyTable::kNone would do, since the texts are built from the line
      // itself.
      line.link_key = 0;
      // The position counts bytes and is that of the first match: in "see →C  D" it is 7, as the
      // arrow takes three.
      line.link_at = text.find(link);
      line.link_size = link.size();
    }
    entry.store.push_back(line);
  }
  // Readers go by count, not by the size of store, which Glossary reuses from entry to entry.
  entry.count = entry.store.size();
  return entry;
}

TEST(ArticleTest, EachFormatsText) {
  // Two entries make one article. The link "{x}" has braces of its own, so the dictd text leaves
  // it unmarked while the HTML encodes them. The two blanks before "D" must survive in all three.
  const Entry first = entry_of({{"#A&B <1>", ""}, {"see →C  D", "C"}});
  const Entry second = entry_of({{"#A&B <2>", ""}, {"→{x}", "{x}"}});
  const std::vector<const Entry*> article = {&first, &second};
  std::string plain;
  append_plain_article(article, &plain);
  EXPECT_EQ(plain, "#A&B <1>\nsee →C  D\n#A&B <2>\n→{x}");
  std::string dictd;
  append_dictd_article(article, &dictd);
  EXPECT_EQ(dictd, "#A&B <1>\nsee →{C}  D\n#A&B <2>\n→{x}\n");
  std::string html;
  append_html_article(article, &html);
  EXPECT_EQ(html,
            "<div style=\"white-space:pre-wrap\"><b>#A&amp;B &lt;1&gt;</b><br>see →<a "
            "href=\"bword://C\">C</a>  D<br><b>#A&amp;B &lt;2&gt;</b><br>→<a "
            "href=\"bword://%7Bx%7D\">{x}</a></div>");
}

TEST(ArticleTest, LinkTargetsKeepUtf8AndEncodeWhatAUrlCannotHold) {
  const std::pair<const char*, const char*> cases[] = {
      {"メモリ", "メモリ"}, {"C++", "C++"}, {"a b", "a%20b"}, {"100%", "100%25"},
      {"#x?y", "%23x%3Fy"}, {"\"<>", "%22%3C%3E"}, {"a&b", "a%26b"}};
  for (const auto& [key, target] : cases) {
    std::string out;
    append_link_target(key, &out);
    EXPECT_EQ(out, target) << key;
  }
}

TEST(YomitanTextTest, JsonStringsAndLookUpLinks) {
  const std::pair<const char*, const char*> strings[] = {
      {"メモリ", "\"メモリ\""}, {"a\"b\\c", "\"a\\\"b\\\\c\""}, {"1\n2\t3", "\"1\\n2\\t3\""},
      {"\x01", "\"\\u0001\""}};
  for (const auto& [text, json] : strings) {
    std::string out;
    append_json_string(text, &out);
    EXPECT_EQ(out, json) << text;
  }
  EXPECT_EQ(yomitan_link("メモリ"), "?query=メモリ&wildcards=off");
  // Unlike in a bword link, "+" is encoded here, as a query string may read it as a blank.
  EXPECT_EQ(yomitan_link("C++ & a=b#1"), "?query=C%2B%2B%20%26%20a%3Db%231&wildcards=off");
}

}  // namespace
}  // namespace navu::exporter
