// SPDX-License-Identifier: MIT
// End-to-end tests of the dictionary set: which files are opened for a
// word and in which order, the ".DIC" suffix, the list file, the default
// dictionary and the message for a dictionary that cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

// A dictionary with one entry for CPU whose body names where it came from.
std::string dictionary(const std::string& label) {
  // The preface and the lone hyphen line end up in the file but not in the output that `found()`
  // expects, so the label is the only text that tells two dictionaries apart.
  return dos_file("前書き\n-\n#CPU\n" + label + "\n");
}

// What navu prints for that entry when `display_name` opened.
std::string found(const std::string& display_name, const std::string& label) {
  // The label has to match the one given to `dictionary()`, and `display_name` is the name that
  // really opened, suffix included: asking for FOO expects a header for FOO.DIC. A dictionary that
  // opens without a match adds nothing, not even its header.
  return header(display_name) + dos("#CPU\n" + label + "\n");
}

// One run of navu in a directory of its own. The tests fill the members by position, so their
// order here must not change.
struct Case {
  const char* name;
  // A name may contain a folder, as in sub/BAR.DIC, but that folder must then be listed in
  // `directories`.
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::vector<std::string> directories;
  // Switches come first, then the word to look up, then the dictionary names.
  std::vector<std::string> args;
  std::string out;
  std::string err;
};

// Builds the directory for each case, runs navu in it and compares both output streams with the
// expected text.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Puts the case name into any failure message from this round; without it, a failure would not
    // tell which row of the table it belongs to.
    SCOPED_TRACE(c.name);
    // Made anew in each round, so a dictionary left by one case cannot be opened by the next.
    TempDir dir;
    // Folders must exist before the files are written into them. `create_directory` makes one
    // level only, so a parent would have to be listed before its child.
    for (const std::string& name : c.directories) std::filesystem::create_directory(dir.file(name));
    for (const auto& [name, bytes] : c.files) write_file(dir.file(name), bytes);
    expect_outcome(run_navu(dir.path(), c.args), c.out, c.err);
  }
}

// Gives the standard names from the zero-based index `first` to the end, in their own order. WAVE
// is at 0 and YOGO at 1, so `standard_from(2)` is what stays missing when just those two exist.
// `first` must not exceed the size of the list.
std::vector<std::string> standard_from(std::size_t first) {
  return std::vector<std::string>(kStandardNames.begin() + static_cast<long>(first),
                                  kStandardNames.end());
}

// The default WAVE is tried only if no other dictionary opened; one that opened without a match
// still counts as opened. With /9 and no files, WAVE is therefore reported twice, once as a
// standard name and once as the default. If YOGO.DIC exists, the default is not tried and WAVE is
// reported once. /S4 silences these messages.
TEST(DictionarySetE2eTest, DefaultDictionary) {
  run_cases({
      {"WAVE.DIC", {{"WAVE.DIC", dictionary("w")}}, {}, {"CPU"}, found("WAVE.DIC", "w"), ""},
      {"WAVE before WAVE.DIC",
       {{"WAVE", dictionary("bare")}, {"WAVE.DIC", dictionary("w")}},
       {},
       {"CPU"},
       found("WAVE", "bare"),
       ""},
      {"a folder WAVE does not hide WAVE.DIC",
       {{"WAVE.DIC", dictionary("w")}},
       {"WAVE"},
       {"CPU"},
       found("WAVE.DIC", "w"),
       ""},
      {"no dictionary at all", {}, {}, {"CPU"}, "", not_found("WAVE")},
      {"no dictionary at all, quiet", {}, {}, {"/S4", "CPU"}, "", ""},
      {"no match: no header", {{"WAVE.DIC", dictionary("w")}}, {}, {"RAM"}, "", ""},
      {"every named one missing",
       {{"WAVE.DIC", dictionary("w")}},
       {},
       {"CPU", "X", "Y"},
       found("WAVE.DIC", "w"),
       not_found_all({"X", "Y"})},
      {"every named one missing, quiet",
       {{"WAVE.DIC", dictionary("w")}},
       {},
       {"/S4", "CPU", "X", "Y"},
       found("WAVE.DIC", "w"),
       ""},
      {"not tried when a named one opened",
       {{"C1.DIC", dictionary("c1")}, {"WAVE.DIC", dictionary("w")}},
       {},
       {"CPU", "C1"},
       found("C1.DIC", "c1"),
       ""},
      {"not tried when it opened without a match",
       {{"C1.DIC", dictionary("c1")}, {"WAVE.DIC", dictionary("w")}},
       {},
       {"RAM", "C1"},
       "",
       ""},
      {"all nine and the default missing", {}, {}, {"/9", "CPU"}, "",
       not_found_all(kStandardNames) + not_found("WAVE")},
      {"standard set, WAVE missing: no default",
       {{"YOGO.DIC", dictionary("y")}},
       {},
       {"/9", "CPU"},
       found("YOGO.DIC", "y"),
       not_found("WAVE") + not_found_all(standard_from(2))},
  });
}

// A name is tried as given, then with .DIC added, and a failure reports it as given. The
// lower-case case needs a file system that tells case apart: foo leads to foo.DIC, which must not
// match foo.dic.
TEST(DictionarySetE2eTest, Suffix) {
  run_cases({
      {"FOO opens FOO.DIC", {{"FOO.DIC", dictionary("foo")}}, {}, {"CPU", "FOO"},
       found("FOO.DIC", "foo"), ""},
      {"FOO.DIC opens at the first try",
       {{"FOO.DIC", dictionary("foo")}, {"FOO.DIC.DIC", dictionary("twice")}},
       {},
       {"CPU", "FOO.DIC"},
       found("FOO.DIC", "foo"),
       ""},
      {"FOO.DIC then FOO.DIC.DIC", {{"FOO.DIC.DIC", dictionary("twice")}}, {},
       {"CPU", "FOO.DIC"}, found("FOO.DIC.DIC", "twice"), ""},
      {"missing FOO.DIC: the name as given",
       {{"WAVE.DIC", dictionary("w")}},
       {},
       {"CPU", "FOO.DIC"},
       found("WAVE.DIC", "w"),
       not_found("FOO.DIC")},
      {"the suffix is upper case",
       {{"foo.dic", dictionary("lower")}, {"WAVE.DIC", dictionary("w")}},
       {},
       {"CPU", "foo"},
       found("WAVE.DIC", "w"),
       not_found("foo")},
      {"a Japanese name",
       {{sj("用語.DIC"), dictionary("yougo")}},
       {},
       {"CPU", "用語", "辞書"},
       found(sj("用語.DIC"), "yougo"),
       not_found(sj("辞書"))},
      {"a path with a folder",
       {{"sub/BAR.DIC", dictionary("bar")}},
       {"sub"},
       {"CPU", "sub/BAR"},
       found("sub/BAR.DIC", "bar"),
       ""},
  });
}

// Names from the list file come first, then the command line, then the standard set, wherever the
// switches stand. Repeats are not dropped: WAVE and WAVE.DIC open the same file twice and print
// its entry twice.
TEST(DictionarySetE2eTest, OrderAndRepetition) {
  // Every case gets all of these files, so the arguments alone decide what is opened and in which
  // order.
  const std::vector<std::pair<std::string, std::string>> four = {
      {"L.LST", "L1\r\n"},
      {"L1.DIC", dictionary("l1")},
      {"C1.DIC", dictionary("c1")},
      {"WAVE.DIC", dictionary("w")},
      {"YOGO.DIC", dictionary("y")}};
  run_cases({
      {"list file, command line, standard set",
       four,
       {},
       {"/9", "/@L.LST", "CPU", "C1"},
       found("L1.DIC", "l1") + found("C1.DIC", "c1") + found("WAVE.DIC", "w") +
           found("YOGO.DIC", "y"),
       not_found_all(standard_from(2))},
      {"command-line order kept",
       four,
       {},
       {"CPU", "YOGO", "C1", "L1"},
       found("YOGO.DIC", "y") + found("C1.DIC", "c1") + found("L1.DIC", "l1"),
       ""},
      {"the same name twice",
       four,
       {},
       {"CPU", "WAVE", "WAVE.DIC"},
       found("WAVE.DIC", "w") + found("WAVE.DIC", "w"),
       ""},
      {"in the list file and on the command line",
       four,
       {},
       {"/@L.LST", "CPU", "L1"},
       found("L1.DIC", "l1") + found("L1.DIC", "l1"),
       ""},
      {"on the command line and in the standard set",
       four,
       {},
       {"/S4", "/9", "CPU", "YOGO"},
       found("YOGO.DIC", "y") + found("WAVE.DIC", "w") + found("YOGO.DIC", "y"),
       ""},
  });
}

// Each line of the list file is one name, without its line ending, and 0x1A ends the list: YOGO
// after it is not opened although YOGO.DIC exists. At most 1023 bytes are taken at once, so 1023
// X's followed by WAVE give the X's as one name and WAVE as the next.
TEST(DictionarySetE2eTest, ListFileLines) {
  const std::pair<std::string, std::string> wave = {"WAVE.DIC", dictionary("w")};
  run_cases({
      {"a blank after the name is kept",
       {{"L.LST", "B \r\n"}, {"B .DIC", dictionary("blank")}, {"B.DIC", dictionary("b")}},
       {},
       {"/@L.LST", "CPU"},
       found("B .DIC", "blank"),
       ""},
      {"an empty line is an empty name", {{"L.LST", "\r\nWAVE\r\n"}, wave}, {},
       {"/@L.LST", "CPU"}, found("WAVE.DIC", "w"), not_found("")},
      {"an empty name opens .DIC",
       {{"L.LST", "\r\n"}, {".DIC", dictionary("dot")}},
       {},
       {"/@L.LST", "CPU"},
       found(".DIC", "dot"),
       ""},
      {"last line without a line feed", {{"L.LST", "X\r\nWAVE"}, wave}, {}, {"/@L.LST", "CPU"},
       found("WAVE.DIC", "w"), not_found("X")},
      {"lines ended by a bare line feed, and 0x1A",
       {{"L.LST", "C1\nWAVE\n\x1AYOGO\n"}, {"C1.DIC", dictionary("c1")}, wave,
        {"YOGO.DIC", dictionary("y")}},
       {},
       {"/@L.LST", "CPU"},
       found("C1.DIC", "c1") + found("WAVE.DIC", "w"),
       ""},
      {"a line longer than 1023 bytes is two names",
       {{"L.LST", std::string(1023, 'X') + "WAVE\r\n"}, wave},
       {},
       {"/@L.LST", "CPU"},
       found("WAVE.DIC", "w"),
       not_found(std::string(1023, 'X'))},
      {"the list file gets no suffix",
       {{"MYLIST.DIC", "C1\r\n"}, {"C1.DIC", dictionary("c1")}, wave},
       {},
       {"/@MYLIST", "CPU"},
       found("WAVE.DIC", "w"),
       ""},
      {"a missing list file is passed over", {wave}, {}, {"/@NONE.LST", "CPU"},
       found("WAVE.DIC", "w"), ""},
      {"missing names in the list are reported",
       {{"L.LST", "NONE\r\nWAVE\r\n"}, wave},
       {},
       {"/@L.LST", "CPU"},
       found("WAVE.DIC", "w"),
       not_found("NONE")},
  });
}

// The set is built anew for every word of the word list.
TEST(DictionarySetE2eTest, EveryWordOpensTheSetAgain) {
  TempDir dir;
  write_file(dir.file("WAVE.DIC"), dos_file("-\n#CPU\n→ファン\n#ファン\n風\n"));
  write_file(dir.file("L.LST"), "NONE\r\nWAVE\r\n");
  // CPU refers to ファン, which /J looks up as a second word. Each of the two words goes through
  // NONE, WAVE and MISSING, which gives two headers on one stream and the same pair of messages
  // twice on the other.
  expect_outcome(run_navu(dir.path(), {"/J", "/@L.LST", "CPU", "MISSING"}),
                 header("WAVE.DIC") + dos("#CPU\n→ファン\n") + header("WAVE.DIC") +
                     dos("#ファン\n風\n"),
                 not_found_all({"NONE", "MISSING", "NONE", "MISSING"}));
}

}  // namespace
}  // namespace navu::testing
