// SPDX-License-Identifier: MIT
// End-to-end tests of UTF-8 dictionaries in navu-utf8: a dictionary and its
// UTF-8 and EUC-JP twins (the same file as the system's iconv converts it)
// give the same output byte for byte under every option set; characters that CP932
// has not are kept, shown and found; files in encodings that cannot be read
// are reported as what they are; nothing is written anywhere for them.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hazard_dictionaries.h"
#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

// CP932 bytes to UTF-8 (or to EUC-JP, in the form that holds CP932's NEC
// and IBM extensions too) with iconv(3); the fixture is wrong if that fails.
std::string to_utf8(const std::string& cp932, const char* encoding = "UTF-8") {
  iconv_t cd = ::iconv_open(encoding, "CP932");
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

// With no environment, as here by default, there is no home and so no
// cache: the file is converted as it is read.
Outcome run_utf8(const std::string& directory, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {}) {
  Command command;
  command.program = NAVU_UTF8_BINARY;
  command.argv = {command.program};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.environment = environment;
  command.directory = directory;
  Outcome outcome = run_command(command);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_TRUE(outcome.exited);
  return outcome;
}

// The names of the files in `folder`; empty when it cannot be read.
std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string to_euc_jp(const std::string& cp932) { return to_utf8(cp932, "EUC-JP-MS"); }

// The hazard dictionaries, and one character in several codes: the
// NEC-selected and IBM 髙, ≒ in NEC row 13 and in row 2, a reference to one
// code of the other.
std::vector<std::pair<std::string, std::string>> hazards_and_codes() {
  std::vector<std::pair<std::string, std::string>> all = hazard_dictionaries();
  all.push_back({"one character, several codes",
                 "-\r\n#\xee\xe0" + sj("橋") + "\r\n" + sj("人名。→") + "\xfb\xfc" + sj("木") +
                     "\r\n#\xfb\xfc" + sj("木") + "\r\n\x87\x90" + sj("と") + "\x81\xe0\r\n#\xfb\xfc\r\n" +
                     sj("高の異体字。→") + "\xee\xe0" + sj("橋") + "\r\n"});
  return all;
}

// Every option set the front end has, and the words to look up.
const std::vector<std::vector<std::string>> kOptionSets = {
    {}, {"/A"}, {"/Z"}, {"/T"}, {"/J"}, {"/A/Z"}, {"/A/T"}, {"/Z/T"}, {"/J/T"}, {"/A/Z/T/J"},
    {"/A/J"}, {"/Z/J"}};
const std::vector<std::string> kWords = {"カード", "カ", "ｶｰﾄﾞ", "ram", "キー", "本文", "CPU",
                                         "中央", "a", "①", "～", "髙"};

// Each dictionary and its UTF-8 and EUC-JP twins print the same under every
// option set and word.
void expect_twins_alike(const std::vector<std::pair<std::string, std::string>>& dictionaries) {
  struct Twins {
    std::string name;
    TempDir sjis;
    TempDir utf8;
    TempDir euc_jp;
  };
  std::vector<std::unique_ptr<Twins>> all;
  for (const auto& [name, cp932] : dictionaries) {
    all.push_back(std::make_unique<Twins>());
    all.back()->name = name;
    write_file(all.back()->sjis.file("WAVE.DIC"), cp932);
    write_file(all.back()->utf8.file("WAVE.DIC"), to_utf8(cp932));
    write_file(all.back()->euc_jp.file("WAVE.DIC"), to_euc_jp(cp932));
  }
  for (const auto& twins : all) {
    SCOPED_TRACE(twins->name);
    std::size_t printed = 0;
    for (const auto& options : kOptionSets) {
      for (const std::string& word : kWords) {
        std::vector<std::string> args = options;
        args.push_back(word);
        const Outcome sjis = run_utf8(twins->sjis.path(), args);
        const Outcome utf8 = run_utf8(twins->utf8.path(), args);
        const Outcome euc_jp = run_utf8(twins->euc_jp.path(), args);
        EXPECT_EQ(utf8.out, sjis.out) << (options.empty() ? "" : options[0]) << " " << word;
        EXPECT_EQ(utf8.err, sjis.err);
        EXPECT_EQ(utf8.exit_status, sjis.exit_status);
        EXPECT_EQ(euc_jp.out, sjis.out) << "EUC-JP: " << (options.empty() ? "" : options[0])
                                        << " " << word;
        EXPECT_EQ(euc_jp.err, sjis.err);
        EXPECT_EQ(euc_jp.exit_status, sjis.exit_status);
        printed += sjis.out.empty() ? 0 : 1;
      }
    }
    EXPECT_GT(printed, 0u) << "no look-up found anything: the comparison shows nothing";
  }
}

TEST(Utf8DictionaryE2e, TheSampleAndItsUtf8AndEucJpTwinsGiveTheSameEntries) {
  const std::string sample = read_file(std::string(NAVU_EXAMPLES_DIR) + "/WAVE.DIC");
  ASSERT_FALSE(sample.empty());
  expect_twins_alike({{"WAVE.DIC", sample}});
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

TEST(Utf8DictionaryE2e, HazardDictionariesAndTheirUtf8AndEucJpTwinsGiveTheSameEntries) {
  expect_twins_alike(hazards_and_codes());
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
    std::string err = "";
  };
  const std::string header = "--- WAVE.DIC ---\n";
  const std::string cafe = "#café\nコーヒー店。→crème\n";
  const Case cases[] = {
      {{"café"}, header + cafe},
      // É is no fuzzy form of é: it matches only itself, and é is one edit
      // away.
      {{"/Z", "CAFÉ"}, "", "navu-utf8: nothing found for \"CAFÉ\"; did you mean: café\n"},
      {{"/Z", "ｃａｆé"}, header + cafe},
      {{"/A", "caf"}, header + cafe + "#caff\nnot café.\n"},
      {{"cafe"}, "", "navu-utf8: nothing found for \"cafe\"; did you mean: caff\n"},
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
    EXPECT_EQ(outcome.err, c.err);
  }
}

// A UTF-8 dictionary is read where it lies: every kind of look-up, and the
// list, leave the home, the cache folder and the dictionary's folder as
// they were.
TEST(Utf8DictionaryE2e, LookUpsInAUtf8DictionaryWriteNothing) {
  TempDir dir;
  TempDir home;
  TempDir cache;
  write_file(dir.file("WAVE.DIC"), to_utf8(dos({"題", "-", "#カード", "磁気カード。"})));
  const std::vector<std::string> environment = {"HOME=" + home.path(),
                                                "XDG_CACHE_HOME=" + cache.path()};
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"カード"}, {"/T", "磁気"}, {"/Z/T", "ｶｰﾄﾞ"},
                                             {"/A", "カ"}, {"--json", "/J", "カード"}, {"-l"}}) {
    const Outcome outcome = run_utf8(dir.path(), args, environment);
    EXPECT_EQ(outcome.exit_status, 0) << args.back();
    EXPECT_NE(outcome.out, "");
  }
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"WAVE.DIC"});
  EXPECT_TRUE(files_in(home.path()).empty());
  EXPECT_TRUE(files_in(cache.path()).empty());
}

TEST(Utf8DictionaryE2e, FilesInEncodingsThatCannotBeReadAreReportedAsWhatTheyAre) {
  std::string utf16 = "\xff\xfe";
  std::string utf32 = std::string("\xff\xfe\0\0", 4);
  for (char c : std::string("t\r\n-\r\n#word\r\nbody\r\n")) {
    utf16 += std::string{c, '\0'};
    utf32 += std::string{c, '\0', '\0', '\0'};
  }
  const std::string binary = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\n#word\n", 24) +
                             std::string(100, '\0');
  const struct {
    std::string bytes;
    std::string out;
    std::string message;
  } cases[] = {
      {utf16, "--- X.DIC ---\n#word\nbody\n", ""},
      {utf16.substr(2), "--- X.DIC ---\n#word\nbody\n", ""},
      {utf32, "",
       "navu-utf8: X.DIC: stored in UTF-32, an encoding that cannot be read (Shift_JIS, UTF-8, "
       "EUC-JP, ISO-2022-JP and UTF-16 can)\n"},
      {binary, "", "navu-utf8: X.DIC: a binary file, not a text dictionary\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.file("X.DIC"), c.bytes);
    const Outcome outcome = run_utf8(dir.path(), {"/A", "w", "X"});
    EXPECT_EQ(outcome.exit_status, c.out.empty() ? 2 : 0);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.message);
  }
}

}  // namespace
}  // namespace navu::testing
