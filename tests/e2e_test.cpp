// SPDX-License-Identifier: MIT
// End-to-end tests of the command line: the usage text, options from
// NAVUOPT and the arguments, the exit status, output that cannot be
// written, and a search word that cannot be stored.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

// The tests run navu as a separate process in a temporary folder of fixtures, and nearly all of
// them compare standard output, standard error and exit status byte for byte. The option tests are
// tables of Case rows that run_cases plays against one small dictionary, with expected output
// joined from the constants below. The output tests use a generated dictionary of 5000 matches.
// The memory tests run navu_faulty, steer it through environment variables and read its allocation
// counts from a report file.
const std::string kUsage = dos(
    "基礎知識フォーマット専用検索ツール ＮＡＶＵ version.1.01j6\n"
    "\n"
    "  使用方法\n"
    "\n"
    "   NAVU [オプション...] 検索単語 [辞書名...]\n"
    "\n"
    "  オプション\n"
    "\n"
    "    /A  検索単語を語頭に含む全単語を表示する\n"
    "    /9  標準９辞書を検索対象にする\n"
    "    /J  →を有効にし参照先も表示する\n"
    "    /Z  ファジー(あいまい)検索を有効にする\n"
    "    /T  全文（単語以外も）検索する\n"
    "    /S  メッセージの出力を抑制する\n"
    "    /@  標準辞書名記述ファイル\n"
    "\n"
    " 辞書名を省略した場合には wave.dic が選択されます\n"
    " オプションと辞書名は複数個指定できます\n");

// One dictionary whose entries tell the options apart: CPU matches cpu
// only fuzzily, CPUクーラー only by prefix or in full text, and it points
// to ファン.
const char kOptionsDictionary[] =
    "オプション試験用の辞書\n"
    "-\n"
    "#CPU\n"
    "中央処理装置。\n"
    "#CPUクーラー\n"
    "CPUを冷やす装置。→ファン\n"
    "#cpu\n"
    "小文字の見出し。\n"
    "#ファン\n"
    "風を送る。\n"
    "#-Z\n"
    "マイナスで始まる見出し。\n";

// The entry constants below repeat kOptionsDictionary word for word, so an entry changed in one
// place must change in the other. Expected output joins them in the dictionary's order, whatever
// option brought them up.
const std::string kHeader = header("WAVE.DIC");
const std::string kCpu = dos("#CPU\n中央処理装置。\n");
const std::string kCooler = dos("#CPUクーラー\nCPUを冷やす装置。→ファン\n");
const std::string kLower = dos("#cpu\n小文字の見出し。\n");
const std::string kFan = dos("#ファン\n風を送る。\n");
const std::string kMinus = dos("#-Z\nマイナスで始まる見出し。\n");

// WAVE.DIC is what navu searches when no dictionary is named. The two list files each name a
// different dictionary that does not exist, so the "not found" message shows which list was read.
void write_options_fixture(const TempDir& dir) {
  write_file(dir.file("WAVE.DIC"), dos_file(kOptionsDictionary));
  write_file(dir.file("NAVU.LST"), "NAVU-LST-NAME\r\n");
  write_file(dir.file("MY.LST"), "MY-LST-NAME\r\n");
}

// Drops the first standard name, the only one the fixture provides, and leaves those that /9 must
// report as missing. It is called from test bodies, when kStandardNames is already initialised; a
// constant at namespace scope here could be built before it.
std::vector<std::string> standard_but_wave() {
  return std::vector<std::string>(kStandardNames.begin() + 1, kStandardNames.end());
}

// Rows fill the members by position. The environment comes before the arguments and both have the
// same type, so swapping them still compiles but tests something else.
struct Case {
  const char* name;
  std::vector<std::string> environment;
  std::vector<std::string> args;
  std::string out;
  std::string err;
};

// Every row must end with status 0, the default of expect_outcome, even where a dictionary is
// missing. The rows share one folder, so none may depend on a file another leaves behind.
void run_cases(const TempDir& dir, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(run_navu(dir.path(), c.args, c.environment), c.out, c.err);
  }
}

// The usage text goes to standard error and the status stays 0. CPU inside NAVUOPT is taken as
// options, not as a search word, and /S5 does not silence the usage text.
TEST(UsageE2eTest, WithoutSearchWord) {
  TempDir dir;
  write_options_fixture(dir);
  run_cases(dir, {
      {"no arguments", {}, {}, "", kUsage},
      {"no arguments, NAVUOPT set", {"NAVUOPT=ZA"}, {}, "", kUsage},
      {"one option", {}, {"/Z"}, "", kUsage},
      {"options only", {"NAVUOPT=CPU"}, {"/Z", "/A", "/S5"}, "", kUsage},
      {"slash alone", {}, {"/"}, "", kUsage},
      {"list file option only", {}, {"/@MY.LST"}, "", kUsage},
  });
}

// A minus clears only the letter before it: in /Z-A, after NAVUOPT=Z, fuzzy search goes off and
// prefix search on, so cpu finds #cpu but not #CPU. Under /J the entry referred to follows under a
// second header. Options count only in front of the search word; behind it, /Z is a dictionary
// name.
TEST(OptionsE2eTest, MatchingModes) {
  TempDir dir;
  write_options_fixture(dir);
  run_cases(dir, {
      {"exact", {}, {"CPU"}, kHeader + kCpu, ""},
      {"exact, other case", {}, {"cpu"}, kHeader + kLower, ""},
      {"/Z", {}, {"/Z", "cpu"}, kHeader + kCpu + kLower, ""},
      {"/z", {}, {"/z", "cpu"}, kHeader + kCpu + kLower, ""},
      {"/A", {}, {"/A", "CPU"}, kHeader + kCpu + kCooler, ""},
      {"/a", {}, {"/a", "CPU"}, kHeader + kCpu + kCooler, ""},
      {"/T", {}, {"/T", "冷やす"}, kHeader + kCooler, ""},
      {"/t", {}, {"/t", "冷やす"}, kHeader + kCooler, ""},
      {"/J", {}, {"/J", "CPUクーラー"}, kHeader + kCooler + kHeader + kFan, ""},
      {"/j", {}, {"/j", "CPUクーラー"}, kHeader + kCooler + kHeader + kFan, ""},
      {"/ZT", {}, {"/ZT", "cpu"}, kHeader + kCpu + kCooler + kLower, ""},
      {"/A with empty word", {}, {"/A", ""},
       kHeader + kCpu + kCooler + kLower + kFan + kMinus, ""},
      {"NAVUOPT ZA", {"NAVUOPT=ZA"}, {"cpu"}, kHeader + kCpu + kCooler + kLower, ""},
      {"NAVUOPT ZA, /Z- on the command line", {"NAVUOPT=ZA"}, {"/Z-", "cpu"},
       kHeader + kLower, ""},
      {"/Z/A", {}, {"/Z/A", "cpu"}, kHeader + kCpu + kCooler + kLower, ""},
      {"/ZA", {}, {"/ZA", "cpu"}, kHeader + kCpu + kCooler + kLower, ""},
      {"/Z then /A", {}, {"/Z", "/A", "cpu"}, kHeader + kCpu + kCooler + kLower, ""},
      {"/Z-A after NAVUOPT Z", {"NAVUOPT=Z"}, {"/Z-A", "cpu"}, kHeader + kLower, ""},
      {"later /A- wins", {}, {"/A", "/A-", "CPU"}, kHeader + kCpu, ""},
      {"slash alone changes nothing", {}, {"/", "CPU"}, kHeader + kCpu, ""},
      {"empty NAVUOPT", {"NAVUOPT="}, {"CPU"}, kHeader + kCpu, ""},
      {"first NAVUOPT wins", {"NAVUOPT=J", "NAVUOPT=A"}, {"CPUクーラー"},
       kHeader + kCooler + kHeader + kFan, ""},
      {"NAVUOPT name is exact", {"navuopt=A", "NAVUOPTX=A", "XNAVUOPT=A"}, {"CPU"},
       kHeader + kCpu, ""},
      {"-Z is the search word", {}, {"-Z"}, kHeader + kMinus, ""},
      {"-Z with a dictionary name", {}, {"-Z", "CPU"}, kHeader + kMinus, not_found("CPU")},
      {"/Z behind the word names a dictionary", {}, {"cpu", "/Z"}, kHeader + kLower,
       not_found("/Z")},
      {"/A behind the word names a dictionary", {}, {"CPU", "/A"}, kHeader + kCpu,
       not_found("/A")},
  });
}

// In the mask, bit 1 hides the header and bit 4 the "not found" message. So /S5 hides both, /S17
// (16 + 1) only the header, /S017 (octal, 8 + 4 + 2 + 1) both, and /S65537 wraps to 1. In /S08 the
// octal number ends before the 8, which is then read as a digit option and adds the standard set;
// in /S-4 the 4 does the same.
TEST(OptionsE2eTest, QuietMaskAndStandardSet) {
  TempDir dir;
  write_options_fixture(dir);
  const std::string missing = not_found("NONE");
  // Where both kinds of message are expected, the named dictionary's comes before those of the
  // standard set.
  const std::string others = not_found_all(standard_but_wave());
  run_cases(dir, {
      {"no mask", {}, {"CPU", "NONE"}, kHeader + kCpu, missing},
      {"/S: no header", {}, {"/S", "CPU", "NONE"}, kCpu, missing},
      {"/s", {}, {"/s", "CPU", "NONE"}, kCpu, missing},
      {"/S5: neither", {}, {"/S5", "CPU", "NONE"}, kCpu, ""},
      {"/S- after NAVUOPT S5", {"NAVUOPT=S5"}, {"/S-", "CPU", "NONE"}, kHeader + kCpu, missing},
      {"/S0x4: hexadecimal", {}, {"/S0x4", "CPU", "NONE"}, kHeader + kCpu, ""},
      {"/S0X10: no bit read", {}, {"/S0X10", "CPU", "NONE"}, kHeader + kCpu, missing},
      {"/S017: octal 15", {}, {"/S017", "CPU", "NONE"}, kCpu, ""},
      {"/S17: decimal", {}, {"/S17", "CPU", "NONE"}, kCpu, missing},
      {"/S9: the digit belongs to S", {}, {"/S9", "CPU", "NONE"}, kCpu, missing},
      {"/S65537: modulo 65536", {}, {"/S65537", "CPU", "NONE"}, kCpu, missing},
      {"/S0xfffb: all bits but 4", {}, {"/S0xfffb", "CPU", "NONE"}, kCpu, missing},
      {"/S65535: all bits", {}, {"/S65535", "CPU", "NONE"}, kCpu, ""},
      {"/S4T", {}, {"/S4T", "冷やす", "NONE"}, kHeader + kCooler, ""},
      {"/SA", {}, {"/SA", "CPU", "NONE"}, kCpu + kCooler, missing},
      {"/S08: mask 0, standard set", {}, {"/S08", "CPU", "NONE"}, kHeader + kCpu,
       missing + others},
      {"/S-4: mask 0, standard set", {}, {"/S-4", "CPU", "NONE"}, kHeader + kCpu,
       missing + others},
      {"/9", {}, {"/9", "CPU"}, kHeader + kCpu, others},
      {"/3 acts as /9", {}, {"/3", "CPU"}, kHeader + kCpu, others},
      {"/9- clears it", {}, {"/9", "/9-", "CPU"}, kHeader + kCpu, ""},
      {"NAVUOPT 0", {"NAVUOPT=0"}, {"CPU"}, kHeader + kCpu, others},
  });
}

// The list file's name runs up to a blank, and letters after the blank are options again. A slash
// or tab becomes part of the name, so no such file exists and, unlike a missing dictionary, that
// brings no message.
TEST(OptionsE2eTest, ListFileName) {
  TempDir dir;
  write_options_fixture(dir);
  run_cases(dir, {
      {"/@ alone: NAVU.LST", {}, {"/@", "CPU"}, kHeader + kCpu, not_found("NAVU-LST-NAME")},
      {"NAVUOPT @ alone", {"NAVUOPT=@"}, {"CPU"}, kHeader + kCpu, not_found("NAVU-LST-NAME")},
      {"/@MY.LST", {}, {"/@MY.LST", "CPU"}, kHeader + kCpu, not_found("MY-LST-NAME")},
      {"NAVUOPT @MY.LST A", {"NAVUOPT=@MY.LST A"}, {"CPU"}, kHeader + kCpu + kCooler,
       not_found("MY-LST-NAME")},
      {"NAVUOPT @MY.LST Z", {"NAVUOPT=@MY.LST Z"}, {"cpu"}, kHeader + kCpu + kLower,
       not_found("MY-LST-NAME")},
      {"a slash belongs to the name", {}, {"/@MY.LST/A", "CPU"}, kHeader + kCpu, ""},
      {"a tab belongs to the name", {"NAVUOPT=@MY.LST\tA"}, {"CPU"}, kHeader + kCpu, ""},
      {"a blank ends the name in an argument", {}, {"/@MY.LST A", "CPU"},
       kHeader + kCpu + kCooler, not_found("MY-LST-NAME")},
      {"a blank right behind @: empty name", {}, {"/@ A", "CPU"}, kHeader + kCpu + kCooler, ""},
      {"the command line overrides NAVUOPT", {"NAVUOPT=@NAVU.LST"}, {"/@MY.LST", "CPU"},
       kHeader + kCpu, not_found("MY-LST-NAME")},
  });
}

// Enough output that it cannot all wait in a buffer until the end.
std::string large_dictionary(std::string* expected) {
  std::string text = "大きな辞書\n-\n";
  std::string printed;
  // All entries share one headword, so a single exact search prints them all, and the running
  // number makes a lost or reordered entry visible. In Shift_JIS with CR LF an entry takes 45 to
  // 48 bytes, about 239,000 in all.
  for (int i = 0; i < 5000; ++i) {
    std::string entry = "#CPU\n" + std::to_string(i) + "番目の、少し長めにした本文の行です。\n";
    text += entry;
    printed += entry;
  }
  *expected = header("WAVE.DIC") + dos(printed);
  return dos_file(text);
}

TEST(ExitStatusE2eTest, LargeOutputOnBothStreams) {
  TempDir dir;
  std::string expected;
  write_file(dir.file("WAVE.DIC"), large_dictionary(&expected));
  std::vector<std::string> args = {"CPU"};
  std::vector<std::string> missing;
  // The names alone come to 67,890 bytes, so standard error is large as well.
  for (int i = 0; i < 3000; ++i) missing.push_back("MISSING-DICTIONARY-" + std::to_string(i));
  args.insert(args.end(), missing.begin(), missing.end());
  ASSERT_GT(expected.size(), 200000u);
  expect_outcome(run_navu(dir.path(), args), expected, not_found_all(missing));
}

TEST(ExitStatusE2eTest, OutputThatCannotBeWritten) {
  TempDir dir;
  std::string expected;
  write_file(dir.file("WAVE.DIC"), large_dictionary(&expected));
  for (const NamedTarget& t : kUnwritableStdout) {
    SCOPED_TRACE(t.name);
    // The message for the missing name still reaches standard error.
    Outcome outcome = run_navu(dir.path(), {"CPU", "NONE"}, {}, t.target);
    // A failed write leaves the status at 0. Since expect_outcome also requires a normal exit, a
    // navu killed by SIGPIPE on the closed pipe would fail here.
    expect_outcome(outcome, "", not_found("NONE"));
  }
}

TEST(MemoryE2eTest, SearchWordCannotBeStored) {
  TempDir dir;
  write_options_fixture(dir);
  const std::string report = dir.file("report.txt");
  const struct {
    const char* name;
    std::vector<std::string> args;
  } runs[] = {
      {"default dictionary", {"CPU"}},
      {"options and names", {"/J/A/T", "CPU", "WAVE.DIC", "NONE"}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.name);
    // Emptied before each run, so that a line left by the previous one cannot satisfy the check.
    write_file(report, "");
    Outcome outcome = run_faulty(dir.path(), r.args,
                                 {"NAVU_FAIL_ALLOCATION=1", "NAVU_ALLOCATION_REPORT=" + report});
    // The message is compared byte for byte, so its spelling here must match what the program
    // prints.
    expect_outcome(outcome, "", "not enoght memory\r\n", 255);
    // The failed allocation was the first and the last: nothing was searched.
    EXPECT_EQ(read_file(report), "allocations=1 failed=1 outstanding=0\n");
  }
}

TEST(MemoryE2eTest, EveryLaterAllocationFailureIsSurvived) {
  TempDir dir;
  write_options_fixture(dir);
  // One name that is missing and one that opens WAVE.DIC, so the runs pass through the list file,
  // a failed open and a real search.
  write_file(dir.file("LIST.LST"), "NONE\r\nWAVE\r\n");
  const std::string report = dir.file("report.txt");
  const std::vector<std::string> args = {"/J/T/@LIST.LST", "CPU", "MISSING"};

  // Without a failure navu_faulty behaves as navu does.
  Outcome plain = run_navu(dir.path(), args);
  // Only the report is asked for, with no allocation to fail: this run counts the allocations that
  // the loop below then fails one by one.
  Outcome counted = run_faulty(dir.path(), args, {"NAVU_ALLOCATION_REPORT=" + report});
  expect_outcome(counted, plain.out, plain.err);
  // The second header opens the search for ファン, the word CPUクーラー refers to. With /T that finds the
  // cooler entry again, since its text contains ファン, and then the entry itself.
  EXPECT_EQ(plain.out, kHeader + kCpu + kCooler + kHeader + kCooler + kFan);
  // The reference is searched through all the dictionaries again, so each missing name is reported
  // twice.
  EXPECT_EQ(plain.err, not_found_all({"NONE", "MISSING", "NONE", "MISSING"}));
  unsigned long total = 0;
  // Both start at values that the checks below reject.
  int failed = -1;
  unsigned long outstanding = 1;
  ASSERT_EQ(std::sscanf(read_file(report).c_str(), "allocations=%lu failed=%d outstanding=%lu",
                        &total, &failed, &outstanding),
            3);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(outstanding, 0u);
  ASSERT_GT(total, 3u);

  // Starts at 2 because the first allocation belongs to the search word, whose failure ends the
  // run with 255 and is tested above.
  for (unsigned long n = 2; n <= total; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    write_file(report, "");
    Outcome outcome = run_faulty(
        dir.path(), args,
        {"NAVU_FAIL_ALLOCATION=" + std::to_string(n), "NAVU_ALLOCATION_REPORT=" + report});
    ASSERT_EQ(outcome.failure, "");
    EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    // The output is not compared, as it may differ with the allocation that failed. What must hold
    // is a normal exit with status 0 and no out-of-memory message.
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err.find("not enoght memory"), std::string::npos);
    // failed=1 proves that the run got as far as allocation n, and outstanding=0 that everything
    // was released after the failure. The total is left out of the match because a failure can
    // change how many allocations follow.
    EXPECT_NE(read_file(report).find(" failed=1 outstanding=0\n"), std::string::npos)
        << read_file(report);
  }
}

}  // namespace
}  // namespace navu::testing
