// End-to-end tests of navu-utf8: its output must be navu's output as the
// system's iconv converts it from CP932 to UTF-8, carriage returns removed;
// beyond that, its own messages, unreadable dictionary bytes, dictionary
// names shown as given, bold headings on a terminal only, and the installed
// tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Running programs.

// The path of a program found on PATH, as a shell would find it.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && fs::is_regular_file(candidate)) return candidate;
    start = end + 1;
  }
  return name;
}

Outcome run_program(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& environment, const std::string& directory,
                    StdoutTarget target = StdoutTarget::kCapture) {
  Command command;
  command.program = program;
  command.argv = {program};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.environment = environment;
  command.directory = directory;
  command.stdout_target = target;
  Outcome outcome = run_command(command);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_TRUE(outcome.exited) << program << " ended by signal " << outcome.signal;
  return outcome;
}

// ---------------------------------------------------------------------------
// Fixtures.

// A dictionary file as MS-DOS wrote it: lines written in UTF-8 here,
// stored as CP932 with CR LF and a final 0x1A.
std::string dictionary(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += sj(line) + "\r\n";
  return text + "\x1a";
}

// "#" and a headword padded with blanks to 22 Shift_JIS bytes, then
// " [reading]".
std::string padded_headword(const std::string& headword, const std::string& reading) {
  std::string padding(22 - sj(headword).size(), ' ');
  return "#" + headword + padding + " [" + reading + "]";
}

void write_fixtures(const TempDir& dir) {
  auto write = [&dir](const char* name, const std::string& bytes) {
    write_file(dir.file(name), bytes);
  };
  write("TEST.DIC", dictionary({
                            "テスト用の辞書",
                            "----------------",
                            padded_headword("カード", "かーど"),
                            "磁気カードなど。",
                            "→メモリ",
                            "",
                            "#ｶｰﾄﾞﾘｰﾀﾞｰ",
                            "カードを読む装置。",
                            "",
                            "#メモリ",
                            "記憶装置。→ＲＡＭ",
                            "",
                            "#ＲＡＭ (1)",
                            "読み書きできるメモリ。",
                            "#ＲＡＭ (2)",
                            "羊。",
                            "",
                            "#①番",
                            "丸数字の見出し。髙橋さんの語。",
                            "",
                            "#ⅰ",
                            "小文字のローマ数字。～と∥と－と￢。",
                            "",
                            "#-Z",
                            "ハイフンで始まる見出し。",
                        }));
  write("SECOND.DIC", dictionary({
                              "二つ目",
                              "-",
                              "#カード",
                              "二つ目の辞書のカード。",
                          }));
  write("WAVE.DIC", dictionary({
                            "既定の辞書",
                            "-",
                            "#カード",
                            "既定の辞書にもある。",
                        }));
  write("NAVU.LST", "SECOND\r\nTEST\r\n");
}

// ---------------------------------------------------------------------------
// navu-utf8 against navu and iconv.

struct Lookup {
  const char* what;
  std::vector<std::string> options;  // as given on the command line
  std::string word;                  // UTF-8; navu gets it in CP932
  std::vector<std::string> dictionaries;
  std::string navuopt = {};  // empty: NAVUOPT not set
  bool has_word = true;
};

std::vector<std::string> environment_for(const Lookup& lookup) {
  std::vector<std::string> env;
  if (!lookup.navuopt.empty()) env.push_back("NAVUOPT=" + lookup.navuopt);
  return env;
}

Outcome run_lookup(const std::string& program, const std::string& cwd, const Lookup& lookup,
                   bool word_in_cp932) {
  std::vector<std::string> args = lookup.options;
  if (lookup.has_word) args.push_back(word_in_cp932 ? sj(lookup.word) : lookup.word);
  args.insert(args.end(), lookup.dictionaries.begin(), lookup.dictionaries.end());
  return run_program(program, args, environment_for(lookup), cwd);
}

// What the system's iconv makes of CP932 text, carriage returns removed.
std::string system_iconv(const TempDir& dir, const std::string& cp932) {
  write_file(dir.file("iconv-input"), cp932);
  Outcome converted = run_program(find_on_path("iconv"),
                                  {"-f", "CP932", "-t", "UTF-8", dir.file("iconv-input")}, {},
                                  dir.path());
  EXPECT_EQ(converted.exit_status, 0) << converted.err;
  std::string text = converted.out;
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Runs navu and navu-utf8 on one look-up and compares what they printed.
// Every look-up is meant to print something, or the comparison would say
// little.
void expect_same_as_navu(const TempDir& dir, const std::string& cwd, const Lookup& lookup) {
  SCOPED_TRACE(lookup.what);
  Outcome navu = run_lookup(NAVU_BINARY, cwd, lookup, true);
  Outcome utf8 = run_lookup(NAVU_UTF8_BINARY, cwd, lookup, false);
  EXPECT_FALSE(navu.out.empty() && navu.err.empty()) << "the look-up prints nothing";
  EXPECT_EQ(utf8.exit_status, navu.exit_status);
  EXPECT_EQ(utf8.out, system_iconv(dir, navu.out));
  EXPECT_EQ(utf8.err, system_iconv(dir, navu.err));
}

class Utf8EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { write_fixtures(dir_); }
  Outcome utf8(const std::vector<std::string>& arguments,
               const std::vector<std::string>& env = {},
               StdoutTarget target = StdoutTarget::kCapture) {
    return run_program(NAVU_UTF8_BINARY, arguments, env, dir_.path(), target);
  }
  TempDir dir_;
};

TEST_F(Utf8EndToEnd, PrintsWhatNavuPrintsInUtf8) {
  const Lookup lookups[] = {
      {"exact, padded headword", {}, "カード", {"TEST"}},
      {"exact, homonym numbers", {}, "ＲＡＭ", {"TEST.DIC"}},
      {"prefix", {"/A"}, "カ", {"TEST"}},
      {"prefix with the empty word", {"/A"}, "", {"TEST"}},
      {"fuzzy", {"/Z"}, "かーど", {"TEST"}},
      {"fuzzy prefix", {"/ZA"}, "ｶｰﾄﾞ", {"TEST"}},
      {"full text", {"/T"}, "メモリ", {"TEST"}},
      {"full text, fuzzy", {"/T", "/Z"}, "ｶｰﾄﾞ", {"TEST"}},
      {"references", {"/J"}, "カード", {"TEST"}},
      {"references in full text", {"/J/T"}, "装置", {"TEST"}},
      {"NEC special character", {}, "①番", {"TEST"}},
      {"IBM extension in full text", {"/T"}, "髙橋", {"TEST"}},
      {"IBM extension headword and CP932 symbols", {}, "ⅰ", {"TEST"}},
      {"several dictionaries", {}, "カード", {"TEST", "SECOND"}},
      {"missing dictionaries are reported", {}, "カード", {"MISSING", "TEST", "NONE.DIC"}},
      {"only missing ones: the default follows", {}, "カード", {"MISSING"}},
      {"no dictionary named: the default", {}, "カード", {}},
      {"standard set, most of it missing", {"/9"}, "カード", {}},
      {"quiet", {"/S5"}, "カード", {"MISSING", "TEST"}},
      {"list file", {"/@"}, "カード", {}},
      {"NAVUOPT", {}, "かー", {"TEST"}, "ZA"},
      {"NAVUOPT overridden", {"/Z-"}, "カー", {"TEST"}, "ZA"},
      {"a word that begins with -", {}, "-Z", {"TEST"}},
      {"usage text: only options", {"/Z"}, "", {}, "", false},
      {"usage text: no arguments", {}, "", {}, "", false},
  };
  for (const Lookup& lookup : lookups) {
    expect_same_as_navu(dir_, dir_.path(), lookup);
  }
}

TEST_F(Utf8EndToEnd, PrintsWhatNavuPrintsForTheSampleDictionary) {
  const std::string examples = NAVU_EXAMPLES_DIR;
  ASSERT_TRUE(fs::is_regular_file(examples + "/WAVE.DIC"));
  const Lookup lookups[] = {
      {"every entry", {"/A"}, "", {"WAVE"}},
      {"every entry, references followed", {"/A/J"}, "", {}},
      {"every entry, fuzzily", {"/Z/A"}, "", {}},
      {"every entry with a body line", {"/T"}, "", {"WAVE.DIC"}},
      {"fuzzy", {"/Z"}, "カード", {}},
      {"references", {"/J"}, "CPU", {}},
  };
  for (const Lookup& lookup : lookups) expect_same_as_navu(dir_, examples, lookup);
}

TEST_F(Utf8EndToEnd, ASearchWordThatShiftJisCannotHoldFindsNothingInShiftJisDictionaries) {
  // Such a word is looked up (a UTF-8 dictionary can hold it), and no
  // Shift_JIS dictionary holds it.
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"한국"}, ""},
      {{"/Z", "カード😀", "TEST"}, ""},
      {{"/A", "café", "TEST", "MISSING"}, "--- MISSING がみつからない ---\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    Outcome outcome = utf8(c.arguments);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message);
  }
}

TEST_F(Utf8EndToEnd, ASearchWordThatIsNotUtf8IsRefused) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{sj("カード")}, "navu-utf8: the search word is not valid UTF-8 (byte 0x83 at offset 0)\n"},
      {{"/T", "ab\xff", "TEST"}, "navu-utf8: the search word is not valid UTF-8 (byte 0xFF at offset 2)\n"},
      {{"カ\xe3\x83", "MISSING"}, "navu-utf8: the search word is not valid UTF-8 (byte 0xE3 at offset 3)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Outcome outcome = utf8(c.arguments);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message);
  }
}

TEST_F(Utf8EndToEnd, UnreadableDictionaryBytesBecomeReplacementCharacters) {
  write_file(dir_.file("BAD.DIC"), sj("壊れた辞書\r\n-\r\n#壊れ\r\n前") + "\x85\x40" + sj("後ろ\r\n") + "\x81" +
                            sj(" 続き\r\n#") + "\xff" + sj("語\r\n本文の終わりに") + "\x81\r\n\x1a");
  Outcome exact = utf8({"壊れ", "BAD"});
  EXPECT_EQ(exact.exit_status, 0);
  EXPECT_EQ(exact.out, "--- BAD.DIC ---\n#壊れ\n前\uFFFD後ろ\n\uFFFD 続き\n");
  EXPECT_EQ(exact.err, "");

  Outcome full_text = utf8({"/T", "/S", "終わり", "BAD"});
  EXPECT_EQ(full_text.exit_status, 0);
  EXPECT_EQ(full_text.out, "#\uFFFD語\n本文の終わりに\uFFFD\n");
}

TEST_F(Utf8EndToEnd, DictionaryNamesAndOptionsArePassedAsGiven) {
  // File names in UTF-8, as today's file systems spell them.
  write_file(dir_.file("辞書.DIC"), dictionary({"-", "#カード", "UTF-8 の名前の辞書。"}));
  write_file(dir_.file("リスト.LST"), "辞書\n");
  Outcome named = utf8({"カード", "辞書", "無い辞書", "\xff\xfe"});
  EXPECT_EQ(named.exit_status, 0);
  EXPECT_EQ(named.out, "--- 辞書.DIC ---\n#カード\nUTF-8 の名前の辞書。\n");
  EXPECT_EQ(named.err, "--- 無い辞書 がみつからない ---\n--- \xff\xfe がみつからない ---\n");

  Outcome listed = utf8({"/@リスト.LST", "カード"});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_EQ(listed.out, "--- 辞書.DIC ---\n#カード\nUTF-8 の名前の辞書。\n");
  EXPECT_EQ(listed.err, "");

  // A "/" argument behind the word is a dictionary name, not converted either.
  Outcome slash = utf8({"カード", "/Ｚ"});
  EXPECT_EQ(slash.err, "--- /Ｚ がみつからない ---\n");
}

TEST_F(Utf8EndToEnd, HeadingsAreBoldOnATerminalOnly) {
  const std::string plain =
      "--- TEST.DIC ---\n" + padded_headword("カード", "かーど") + "\n磁気カードなど。\n→メモリ\n";
  const std::string bold = "\x1b[1m--- TEST.DIC ---\x1b[0m\n\x1b[1m" +
                           padded_headword("カード", "かーど") +
                           "\x1b[0m\n磁気カードなど。\n→メモリ\n";
  struct Case {
    const char* what;
    StdoutTarget target;
    std::vector<std::string> env;
    const std::string& expected;
  };
  const Case cases[] = {
      {"terminal", StdoutTarget::kTerminal, {}, bold},
      {"terminal, NO_COLOR empty", StdoutTarget::kTerminal, {"NO_COLOR="}, bold},
      {"terminal, NO_COLOR set", StdoutTarget::kTerminal, {"NO_COLOR=1"}, plain},
      {"terminal, NO_COLOR set to 0", StdoutTarget::kTerminal, {"NO_COLOR=0"}, plain},
      {"pipe", StdoutTarget::kCapture, {}, plain},
      {"file", StdoutTarget::kFile, {}, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome = utf8({"カード", "TEST", "MISSING"}, c.env, c.target);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.out, c.expected);
    EXPECT_EQ(outcome.err, "--- MISSING がみつからない ---\n");  // never bold
  }
}

// --help and --version alone are options; anywhere else they are what
// navu makes of them (a search word, a dictionary name).
TEST_F(Utf8EndToEnd, HelpAndVersionOnlyAsTheOnlyArgument) {
  Outcome help = utf8({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.substr(0, help.out.find('\n')),
            "基礎知識フォーマット専用検索ツール ＮＡＶＵ version.1.01j6");
  EXPECT_NE(help.out.find("  使用方法\n"), std::string::npos);

  Outcome version = utf8({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, std::string("navu-utf8 ") + NAVU_VERSION + "\n");

  // With a dictionary after it, "--help" is the search word again.
  write_file(dir_.file("OPT.DIC"), dictionary({"-", "#--help", "an entry named --help"}));
  Outcome word = utf8({"--help", "OPT"});
  EXPECT_EQ(word.out, "--- OPT.DIC ---\n#--help\nan entry named --help\n");
  Outcome name = utf8({"--version", "--help"});
  EXPECT_EQ(name.out, "");
  EXPECT_EQ(name.err, "--- --help がみつからない ---\n");
}

TEST(Utf8Install, InstallsBothProgramsAndTheirManualPages) {
  TempDir prefix;
  Outcome installed = run_program(NAVU_CMAKE_COMMAND,
                                  {"--install", NAVU_BUILD_DIR, "--prefix", prefix.path()}, {},
                                  prefix.path());
  ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
  for (const char* file : {"bin/navu", "bin/navu-utf8", "share/man/man1/navu.1",
                           "share/man/man1/navu-utf8.1"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix.file(file))) << file;
  }
  if (NAVU_HAVE_DICTD) {
    for (const char* file : {"sbin/navu-dictd", "share/man/man8/navu-dictd.8"}) {
      EXPECT_TRUE(fs::is_regular_file(prefix.file(file))) << file;
    }
  }
  // The installed program runs: the usage text, in UTF-8.
  Outcome shown = run_program(prefix.file("bin/navu-utf8"), {}, {}, prefix.path());
  EXPECT_EQ(shown.exit_status, 0);
  EXPECT_EQ(shown.out, "");
  EXPECT_EQ(shown.err.substr(0, shown.err.find('\n')),
            "基礎知識フォーマット専用検索ツール ＮＡＶＵ version.1.01j6");
}

}  // namespace
}  // namespace navu::testing
