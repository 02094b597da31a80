// End-to-end tests of UTF-8 dictionaries in navu-utf8: a dictionary and its
// UTF-8 twin (the same file as the system's iconv converts it) give the
// same output byte for byte under every option set; characters that CP932
// has not are kept, shown and found; files in encodings that cannot be read
// are reported as what they are.
#include <gtest/gtest.h>
#include <iconv.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

// CP932 bytes to UTF-8 with iconv(3); the fixture is wrong if that fails.
std::string to_utf8(const std::string& cp932) {
  iconv_t cd = ::iconv_open("UTF-8", "CP932");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(cp932.size() * 3 + 16, '\0');
  char* in = const_cast<char*>(cp932.data());
  std::size_t in_left = cp932.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = ::iconv(cd, &in, &in_left, &o, &out_left);
  EXPECT_NE(done, static_cast<std::size_t>(-1)) << "fixture not CP932";
  ::iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

Outcome run_utf8(const std::string& directory, const std::vector<std::string>& args) {
  Command command;
  command.program = NAVU_UTF8_BINARY;
  command.argv = {command.program};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.directory = directory;
  Outcome outcome = run_command(command);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_TRUE(outcome.exited);
  return outcome;
}

std::string dos(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += sj(line) + "\r\n";
  return text;
}

// Dictionaries that put the reader's rules to the test, in CP932.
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

// Every option set the front end has, and the words to look up.
const std::vector<std::vector<std::string>> kOptionSets = {
    {}, {"/A"}, {"/Z"}, {"/T"}, {"/J"}, {"/A/Z"}, {"/A/T"}, {"/Z/T"}, {"/J/T"}, {"/A/Z/T/J"},
    {"/A/J"}, {"/Z/J"}};
const std::vector<std::string> kWords = {"カード", "カ", "ｶｰﾄﾞ", "ram", "キー", "本文", "CPU",
                                         "中央", "a", "①", "～"};

void expect_twins_alike(const std::string& name, const std::string& cp932) {
  SCOPED_TRACE(name);
  TempDir sjis_dir;
  TempDir utf8_dir;
  write_file(sjis_dir.file("WAVE.DIC"), cp932);
  write_file(utf8_dir.file("WAVE.DIC"), to_utf8(cp932));
  std::size_t printed = 0;
  for (const auto& options : kOptionSets) {
    for (const std::string& word : kWords) {
      std::vector<std::string> args = options;
      args.push_back(word);
      const Outcome sjis = run_utf8(sjis_dir.path(), args);
      const Outcome utf8 = run_utf8(utf8_dir.path(), args);
      EXPECT_EQ(utf8.out, sjis.out) << (options.empty() ? "" : options[0]) << " " << word;
      EXPECT_EQ(utf8.err, sjis.err);
      EXPECT_EQ(utf8.exit_status, sjis.exit_status);
      printed += sjis.out.empty() ? 0 : 1;
    }
  }
  EXPECT_GT(printed, 0u) << "no look-up found anything: the comparison shows nothing";
}

TEST(Utf8DictionaryE2e, TheSampleAndItsUtf8TwinGiveTheSameEntries) {
  const std::string sample = read_file(std::string(NAVU_EXAMPLES_DIR) + "/WAVE.DIC");
  ASSERT_FALSE(sample.empty());
  expect_twins_alike("WAVE.DIC", sample);
}

TEST(Utf8DictionaryE2e, JsonOffsetsCountTheBytesOfTheUtf8File) {
  // The sample in UTF-8 behind a byte order mark: every entry's offset is
  // where its headword line stands in that file.
  const std::string utf8 =
      "\xef\xbb\xbf" + to_utf8(read_file(std::string(NAVU_EXAMPLES_DIR) + "/WAVE.DIC"));
  TempDir dir;
  write_file(dir.file("WAVE.DIC"), utf8);
  const Outcome outcome = run_utf8(dir.path(), {"--json", "/A", ""});
  std::size_t entries = 0;
  for (std::size_t at = 0; at < outcome.out.size();) {
    const std::size_t end = outcome.out.find('\n', at);
    const auto record = nlohmann::json::parse(outcome.out.substr(at, end - at));
    at = end + 1;
    if (record["type"] != "entry") continue;
    const std::string headword = record["headword"];
    const std::size_t offset = record["offset"];
    EXPECT_EQ(utf8.substr(offset, headword.size()), headword);
    EXPECT_EQ(utf8[offset - 1], '\n');
    ++entries;
  }
  EXPECT_GT(entries, 5u) << outcome.out << outcome.err;
}

TEST(Utf8DictionaryE2e, HazardDictionariesAndTheirUtf8TwinsGiveTheSameEntries) {
  for (const auto& [name, cp932] : hazard_dictionaries()) expect_twins_alike(name, cp932);
}

TEST(Utf8DictionaryE2e, CharactersCp932HasNotAreKeptAndFound) {
  TempDir dir;
  write_file(dir.file("WAVE.DIC"),
             "\xef\xbb\xbf" "Wörterbuch 😀\r\n-\r\n"
             "#café\r\nコーヒー店。→crème\r\n"
             "#caff\r\nnot café.\r\n"
             "#crème\r\n乳脂。한국어로 크림.\r\n"
             "#𠮷野\r\n土の吉。\r\n"
             "#bad\r\nbroken \xc3 byte\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string header = "--- WAVE.DIC ---\n";
  const std::string cafe = "#café\nコーヒー店。→crème\n";
  const Case cases[] = {
      {{"café"}, header + cafe},
      {{"/Z", "CAFÉ"}, ""},  // É is no fuzzy form of é: it matches only itself
      {{"/Z", "ｃａｆé"}, header + cafe},
      {{"/A", "caf"}, header + cafe + "#caff\nnot café.\n"},
      {{"cafe"}, ""},
      // Full text looks at body lines: "é" is in one, "è" in another.
      {{"/T", "é"}, header + "#caff\nnot café.\n"},
      {{"/T", "è"}, header + cafe},
      {{"/T", "한국"}, header + "#crème\n乳脂。한국어로 크림.\n"},
      {{"𠮷野"}, header + "#𠮷野\n土の吉。\n"},
      {{"/J", "café"}, header + cafe + header + "#crème\n乳脂。한국어로 크림.\n"},
      {{"bad"}, header + "#bad\nbroken \xEF\xBF\xBD byte\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome outcome = run_utf8(dir.path(), c.args);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(Utf8DictionaryE2e, FilesInOtherEncodingsAreReportedAsSuch) {
  std::string utf16 = "\xff\xfe";
  for (char c : std::string("t\r\n-\r\n#word\r\nbody\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  const std::string binary = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\n#word\n", 24) +
                             std::string(100, '\0');
  const std::string in_utf16 =
      "navu-utf8: X.DIC: stored in UTF-16, an encoding that cannot be read (only Shift_JIS and "
      "UTF-8 can)\n";
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {utf16, in_utf16},
      {utf16.substr(2), in_utf16},
      {binary, "navu-utf8: X.DIC: a binary file, not a text dictionary\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.file("X.DIC"), c.bytes);
    const Outcome outcome = run_utf8(dir.path(), {"/A", "w", "X"});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message);
  }
}

}  // namespace
}  // namespace navu::testing
