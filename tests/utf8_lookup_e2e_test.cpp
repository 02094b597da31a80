// SPDX-License-Identifier: MIT
// End-to-end tests of how navu-utf8 is used at a terminal and in scripts,
// beyond one word: words from standard input, counting and limits, the
// folders searched, suggestions for words not found, and the pager.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

// Joins the lines into the bytes of a dictionary file: each line goes through sj and ends in CR
// LF, and one 0x1A byte, the old DOS end-of-file mark, closes the text. Callers give a title, a
// "-" line, then headwords beginning with "#", each followed by its body.
std::string dictionary(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += sj(line) + "\r\n";
  return text + "\x1a";
}

// Each test gets its own temporary folder with two small dictionaries, runs the real program there
// through utf8, and compares exit status, standard output and standard error. The expected texts
// and counts below are worked out by hand from the entries in SetUp, so a change to those entries
// has to be carried through to them.
class Utf8LookupEndToEnd : public ::testing::Test {
 protected:
  // カード and いぬ stand in both dictionaries, so that one word can give results from each. カード, カード
  // (2) and the half-width ｶｰﾄﾞ are separate headwords, which lets the tests tell plain matching
  // from matching that ignores width.
  void SetUp() override {
    write_file(dir_.file("TEST.DIC"), dictionary({
                                          "テスト用",
                                          "-",
                                          "#ねこ",
                                          "猫。→いぬ",
                                          "#いぬ",
                                          "犬。",
                                          "#カード",
                                          "札。",
                                          "#カード (2)",
                                          "二枚目の札。",
                                          "#ｶｰﾄﾞ",
                                          "半角の札。",
                                          "#カーソル",
                                          "矢印。→カード",
                                          "#メモリ",
                                          "記憶する所。",
                                      }));
    write_file(dir_.file("SECOND.DIC"), dictionary({
                                            "二つ目",
                                            "-",
                                            "#カード",
                                            "三枚目の札。",
                                            "#カーテン",
                                            "窓の布。",
                                            "#いぬ",
                                            "二つ目の犬。",
                                        }));
  }

  // Runs the program once and returns what it did. A run that could not be started or did not exit
  // by itself fails the test here, so callers check only the status and the output.
  Outcome utf8(const std::vector<std::string>& args, std::vector<std::string> env = {},
               std::optional<std::string> input = std::nullopt,
               StdoutTarget target = StdoutTarget::kCapture, const std::string& cwd = {}) {
    Command command;
    command.program = NAVU_UTF8_BINARY;
    command.argv = {"navu-utf8"};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    // Nothing installed on the machine is found, and no pager is set.
    env.push_back("HOME=" + dir_.path() + "/home");
    env.push_back("XDG_DATA_DIRS=" + dir_.path() + "/nowhere");
    command.environment = env;
    // By default the program starts in the folder that holds TEST.DIC and SECOND.DIC, which is how
    // tests that give no path find them.
    command.directory = cwd.empty() ? dir_.path() : cwd;
    command.stdout_target = target;
    command.input = std::move(input);
    Outcome outcome = run_command(command);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_TRUE(outcome.exited);
    return outcome;
  }

  TempDir dir_;
};

// Parses one JSON value from each line. Empty text gives an empty list, while an empty or
// malformed line makes parse throw, which fails the test.
std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // When the last line has no line end, end is npos and the length is far too large; substr cuts
    // it at the end of the text, and the next step then ends the loop.
    lines.push_back(nlohmann::json::parse(text.substr(at, end - at)));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST_F(Utf8LookupEndToEnd, WordsFromAPipeOneALine) {
  // JSON Lines for each word in turn, each entry telling its word; line
  // ends of either kind, and empty lines passed over.
  Outcome both = utf8({"--json", "-d", "TEST"}, {}, "ねこ\r\n\nメモリ\nありません\n");
  // One word of the three is not found, yet the status is 0, because others were.
  EXPECT_EQ(both.exit_status, 0);
  EXPECT_EQ(both.err, "");
  std::vector<std::string> seen;
  for (const nlohmann::json& line : json_lines(both.out)) {
    // The default for "key" keeps a line without one from throwing. A suggestions line for the
    // missing word would show up as a third element and fail the comparison.
    seen.push_back(line["type"].get<std::string>() + " " + line["word"].get<std::string>() + " " +
                   line.value("key", ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"entry ねこ ねこ", "entry メモリ メモリ"}));

  // Text, in both dictionaries, the word without a line end at the close.
  Outcome text = utf8({}, {}, "いぬ\nカーテン");
  EXPECT_EQ(text.exit_status, 0);
  // Results are grouped by word first and by dictionary within it. TEST.DIC has no カーテン, so no
  // header is printed for it the second time.
  EXPECT_EQ(text.out,
            "--- SECOND.DIC ---\n#いぬ\n二つ目の犬。\n--- TEST.DIC ---\n#いぬ\n犬。\n"
            "--- SECOND.DIC ---\n#カーテン\n窓の布。\n");

  // Nothing found at all: 1; a word that cannot be looked up: 2, and the
  // others still are.
  EXPECT_EQ(utf8({"-s"}, {}, "ありません\nなし\n").exit_status, 1);
  Outcome refused = utf8({"-d", "TEST"}, {}, "\xff\nメモリ\n");
  // The refused word decides the status, even though メモリ is found after it.
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.out, "--- TEST.DIC ---\n#メモリ\n記憶する所。\n");
  EXPECT_EQ(refused.err, "navu-utf8: the search word is not valid UTF-8 (byte 0xFF at offset 0)\n");
  // A word given on the command line: standard input is not read.
  EXPECT_EQ(utf8({"-q", "メモリ"}, {}, "いぬ\n").out, "#メモリ\n記憶する所。\n");
}

// -c against the entries counted by hand in the plain output, and -m
// against the first entries of each dictionary there.
TEST_F(Utf8LookupEndToEnd, CountAndMaxCountAgreeWithTheEntries) {
  // The word searched for must come last in each row, since it is compared with the "word" of the
  // counts; an option, if there is one, comes first, where the test for -j looks.
  const std::vector<std::vector<std::string>> searches = {
      {"カード"},        {"-a", "カ"},      {"-za", "か"}, {"-t", "札"},
      {"-zt", "ｶｰﾄﾞ"}, {"-j", "カーソル"}, {"なし"},
  };
  for (const std::vector<std::string>& search : searches) {
    SCOPED_TRACE(::testing::PrintToString(search));
    std::vector<std::string> args = {"--json", "-s"};
    args.insert(args.end(), search.begin(), search.end());
    const Outcome plain = utf8(args);
    std::map<std::string, std::vector<std::string>> entries;  // dictionary: headwords
    for (const nlohmann::json& line : json_lines(plain.out)) {
      // A dictionary gets a key here only when it has an entry, so an empty map means that nothing
      // was found.
      entries[line["dictionary"]].push_back(line["headword"]);
    }
    std::vector<std::string> counted = args;
    counted.push_back("-c");
    const Outcome counts = utf8(counted);
    // Counts of zero are still printed, but when all are zero the status is 1, as in a plain
    // search.
    EXPECT_EQ(counts.exit_status, entries.empty() ? 1 : 0);
    std::map<std::string, std::size_t> by_count;
    for (const nlohmann::json& line : json_lines(counts.out)) {
      EXPECT_EQ(line["type"], "count");
      EXPECT_EQ(line["word"], search.back());
      by_count[line["dictionary"]] = line["count"];
    }
    // Every dictionary searched has its count, found or not.
    EXPECT_EQ(by_count.size(), 2u);
    for (const auto& [name, count] : by_count) {
      // Looked up with find, since [] would add an empty list to entries, and the comparison with
      // the limited output further down would then fail.
      const auto listed = entries.find(name);
      EXPECT_EQ(count, listed == entries.end() ? 0 : listed->second.size()) << name;
    }

    if (search.front() == "-j") continue;  // a limit also leaves references out
    for (std::size_t most : {1, 2}) {
      std::vector<std::string> limited = args;
      limited.insert(limited.end(), {"-m", std::to_string(most)});
      std::map<std::string, std::vector<std::string>> first;
      for (const nlohmann::json& line : json_lines(utf8(limited).out)) {
        first[line["dictionary"]].push_back(line["headword"]);
      }
      // What a limit should give is the unlimited list cut short, dictionary by dictionary, with
      // the order unchanged.
      std::map<std::string, std::vector<std::string>> want = entries;
      for (auto& [name, headwords] : want) {
        if (headwords.size() > most) headwords.resize(most);
      }
      EXPECT_EQ(first, want) << "-m " << most;
      limited.push_back("-c");
      for (const nlohmann::json& line : json_lines(utf8(limited).out)) {
        // Here [] may add an empty list, giving 0 for a dictionary without entries; want has been
        // compared already and is built anew for the next limit.
        EXPECT_EQ(line["count"], want[line["dictionary"]].size()) << "-c -m " << most;
      }
    }
  }
  // The text forms: NAME:COUNT, or the count alone without headers.
  EXPECT_EQ(utf8({"-c", "-a", "カー"}).out, "second:2\ntest:3\n");
  // The limit holds for each dictionary by itself: the 3 of TEST becomes 2, and the 2 of SECOND
  // stays.
  EXPECT_EQ(utf8({"-cq", "-m2", "-a", "カー"}).out, "2\n2\n");
}

TEST_F(Utf8LookupEndToEnd, OnlyTheFoldersGiven) {
  const std::string a = dir_.file("a"), b = dir_.file("b");
  ::mkdir(a.c_str(), 0755);
  ::mkdir(b.c_str(), 0755);
  write_file(a + "/ALPHA.DIC", dictionary({"A", "-", "#いぬ", "Aの犬。"}));
  write_file(b + "/BETA.DIC", dictionary({"B", "-", "#いぬ", "Bの犬。"}));
  // Gives the names listed by -l in their order, each followed by a space, so one string checks
  // both the set and the order.
  auto names = [this](const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    std::vector<std::string> listed = {"-l", "--json"};
    listed.insert(listed.end(), args.begin(), args.end());
    std::string found;
    for (const nlohmann::json& line : json_lines(utf8(listed, env).out)) {
      found += line["name"].get<std::string>() + " ";
    }
    return found;
  };
  // The folders a and b lie inside the current one, but their dictionaries are not listed:
  // subfolders are not searched.
  EXPECT_EQ(names({}), "second test ");
  EXPECT_EQ(names({"--path", a}), "second test alpha ");
  EXPECT_EQ(names({"--path", b + ":" + a}), "second test beta alpha ");
  EXPECT_EQ(names({"--only-path", "--path", a}), "alpha ");
  EXPECT_EQ(names({"--only-path"}, {"NAVUPATH=" + b}), "beta ");
  // Folders from --path come before those from NAVUPATH.
  EXPECT_EQ(names({"--only-path", "--path=" + a}, {"NAVUPATH=" + b}), "alpha beta ");
  // Names are looked for there alone too.
  Outcome named = utf8({"--only-path", "--path", a, "-q", "いぬ", "ALPHA"});
  EXPECT_EQ(named.out, "#いぬ\nAの犬。\n");
  // TEST.DIC is in the current folder, which --only-path leaves out, so the message names a alone.
  Outcome missing = utf8({"--only-path", "--path", a, "いぬ", "TEST"});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.err, "navu-utf8: TEST: no such dictionary (looked in " + a + ")\n");
  Outcome nowhere = utf8({"--only-path", "いぬ"});
  EXPECT_EQ(nowhere.exit_status, 2);
  EXPECT_EQ(nowhere.err,
            "navu-utf8: --only-path leaves no folder to look in: give some with --path or "
            "NAVUPATH (see navu-utf8 --help)\n");
}

TEST_F(Utf8LookupEndToEnd, SuggestionsForWordsNotFound) {
  // err is the whole of standard error, so the order of the suggestions counts, and an empty
  // string means that nothing at all is printed.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"a voiced kana for a plain one", {"ねご"},
       "navu-utf8: nothing found for \"ねご\"; did you mean: ねこ\n"},
      {"width", {"ｶｰﾄ"},
       "navu-utf8: nothing found for \"ｶｰﾄ\"; did you mean: カード, ｶｰﾄﾞ\n"},
      {"a dropped character", {"メリ"}, "navu-utf8: nothing found for \"メリ\"; did you mean: メモリ\n"},
      {"two swapped", {"カーンテ"},
       "navu-utf8: nothing found for \"カーンテ\"; did you mean: カーテン, カード, ｶｰﾄﾞ, "
       "カーソル\n"},
      {"nothing near", {"ありがとう"}, ""},
      {"found: none", {"カード"}, ""},
      {"no headers: none", {"-q", "ねご"}, ""},
      {"no messages: none", {"-s", "ねご"}, ""},
      {"--no-suggest", {"--no-suggest", "ねご"}, ""},
  };
  for (const auto& c : cases) {
    const Outcome outcome = utf8(c.args);
    EXPECT_EQ(outcome.err, c.err) << c.what;
    // One side is made a std::string so that the text is compared, not two pointers. A suggestion
    // does not change the status: it is still 1.
    EXPECT_EQ(outcome.exit_status, c.what == std::string("found: none") ? 0 : 1) << c.what;
  }
  // With --json: a line of its own, on standard output.
  Outcome json = utf8({"--json", "ねご"});
  EXPECT_EQ(json.exit_status, 1);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out, "{\"type\":\"suggestions\",\"word\":\"ねご\",\"suggestions\":[\"ねこ\"]}\n");
}

// The pager runs for long output on a terminal alone, and gets all of it,
// colour too.
TEST_F(Utf8LookupEndToEnd, ThePagerOnlyOnATerminalAndOnlyForLongOutput) {
  const std::string got = dir_.file("paged");
  // A shell command that leaves its input in a file, followed by the LESS it was given.
  // "NAVU_PAGER=" is 11 characters long, so substr(11) below gives the command alone, for use with
  // PAGER.
  const std::string pager = "NAVU_PAGER=cat > " + got + "; echo \"LESS=$LESS\" >> " + got;
  const std::string coloured_header = "\x1b[1m--- TEST.DIC ---\x1b[0m\n";
  struct stat info;
  // Five screen lines: the look-up of -a カ prints more, of メモリ fewer.
  const std::vector<std::string> screen = {"LINES=5", "COLUMNS=80"};
  auto env = [&](std::vector<std::string> more) {
    more.insert(more.end(), screen.begin(), screen.end());
    return more;
  };

  Outcome paged = utf8({"-a", "カ", "TEST"}, env({pager}), std::nullopt, StdoutTarget::kTerminal);
  EXPECT_EQ(paged.exit_status, 0);
  EXPECT_EQ(paged.out, "");
  // The file is removed after this reading, since the cases below take its mere existence as proof
  // that a pager ran.
  const std::string all = read_file(got);
  EXPECT_TRUE(all.starts_with(coloured_header + "#\x1b[1;31mカ\x1b[0mード\n札。\n")) << all;
  // LESS was not in the environment, so the program supplied FRX itself.
  EXPECT_TRUE(all.ends_with("矢印。→カード\nLESS=FRX\n")) << all;
  ::unlink(got.c_str());

  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    StdoutTarget target;
  } unpaged[] = {
      {"short", {"メモリ", "TEST"}, env({pager}), StdoutTarget::kTerminal},
      {"a pipe", {"-a", "カ", "TEST"}, env({pager}), StdoutTarget::kCapture},
      {"a file", {"-a", "カ", "TEST"}, env({pager}), StdoutTarget::kFile},
      {"--no-pager", {"--no-pager", "-a", "カ", "TEST"}, env({pager}), StdoutTarget::kTerminal},
      {"an empty NAVU_PAGER", {"-a", "カ", "TEST"}, env({"NAVU_PAGER=", "PAGER=" + pager.substr(11)}),
       StdoutTarget::kTerminal},
      {"a pager that cannot start", {"-a", "カ", "TEST"}, env({"NAVU_PAGER=" + dir_.file("none")}),
       StdoutTarget::kTerminal},
  };
  for (const auto& c : unpaged) {
    const Outcome outcome = utf8(c.args, c.env, std::nullopt, c.target);
    EXPECT_EQ(outcome.exit_status, 0) << c.what;
    EXPECT_NE(::stat(got.c_str(), &info), 0) << c.what << ": the pager ran";
    // Only "#" is looked for, because on a terminal colour codes may stand between it and the
    // headword.
    EXPECT_NE(outcome.out.find("#"), std::string::npos) << c.what << ": " << outcome.out;
  }
  // PAGER, when NAVU_PAGER is not set; LESS as the user has it.
  EXPECT_EQ(utf8({"-a", "カ", "TEST"}, env({"PAGER=" + pager.substr(11), "LESS=-S"}),
                 std::nullopt, StdoutTarget::kTerminal)
                .out,
            "");
  // A LESS that is already set reaches the pager unchanged, with no FRX added.
  EXPECT_TRUE(read_file(got).ends_with("LESS=-S\n"));
}

}  // namespace
}  // namespace navu::testing
