// SPDX-License-Identifier: MIT
// End-to-end tests of navu-utf8: its output must be navu's output as the
// system's iconv converts it from CP932 to UTF-8, carriage returns removed;
// beyond that, its own messages, unreadable dictionary bytes, dictionary
// names shown as given, bold headings on a terminal only, and the installed
// tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Running programs.

// The path of a program found on PATH, as a shell would find it.
std::string find_on_path(const std::string& name) {
  // The search uses the test's own PATH, because the programs it finds are started with an
  // environment that the caller lists in full. With PATH unset, the two usual system folders stand
  // in.
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The bound is <= so that a last entry without a colon behind it ends the loop cleanly: end
  // becomes dirs.size(), start becomes dirs.size() + 1, and the loop stops. With "/a:/b", start
  // takes the values 0, 3 and 6.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // An empty entry, as between two colons, is passed over. Without the end > start test it would
    // give "/" + name, a file in the root folder.
    if (end > start && fs::is_regular_file(candidate)) return candidate;
    start = end + 1;
  }
  // The bare name goes back when no folder has the program, so the caller gets no separate sign of
  // it. The run that follows has to show the failure.
  return name;
}

// Builds the command with the program's path as argv[0] and runs it in `directory`. The
// environment is the list given here and nothing is added to it, so a test that needs HOME or PATH
// in the child must pass it.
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
  // These checks do not stop the test. A run that failed to start or was ended by a signal marks
  // the test as failed, but the Outcome still goes back and the caller's own comparisons run too.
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
  // Each line is converted on its own, so a character that CP932 lacks must not stand in a fixture
  // line. Tests that need broken or foreign bytes write their files directly instead.
  for (const std::string& line : lines) text += sj(line) + "\r\n";
  return text + "\x1a";
}

// "#" and a headword padded with blanks to 22 Shift_JIS bytes, then
// " [reading]".
std::string padded_headword(const std::string& headword, const std::string& reading) {
  // The width counts Shift_JIS bytes although the result is UTF-8: カード is 6 bytes there (9 in
  // UTF-8), so 16 blanks follow. The headword must not be longer than 22 such bytes, or the
  // unsigned subtraction wraps round.
  std::string padding(22 - sj(headword).size(), ' ');
  return "#" + headword + padding + " [" + reading + "]";
}

// Fills a fresh folder with three dictionaries and a list file. The word カード is a headword in all
// three, each time with another body, so the output shows which dictionaries were read and in
// which order. Many expected outputs below repeat these texts literally; a change here must be
// carried over to them.
void write_fixtures(const TempDir& dir) {
  auto write = [&dir](const char* name, const std::string& bytes) {
    write_file(dir.file(name), bytes);
  };
  // The line of dashes closes the preamble. Behind it the references form a chain, カード to メモリ to
  // ＲＡＭ, where two numbered homonyms end it. The half-width ｶｰﾄﾞﾘｰﾀﾞｰ serves prefix and fuzzy
  // look-ups, the entries with ①, 髙 and ⅰ hold CP932 extension characters, and "#-Z" is a headword
  // that looks like an option on the command line.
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
  // The names stand without ".DIC" and with SECOND before TEST, so output that follows the list
  // differs in order from one sorted by name.
  write("NAVU.LST", "SECOND\r\nTEST\r\n");
}

// A dictionary's name after its file: without ".DIC", in lower case.
std::string dictionary_name_of(const std::string& file) {
  // Cuts the last four bytes without looking at them, so the name must end in a suffix of that
  // length: "TEST.DIC" gives "TEST" and then "test".
  std::string name = file.substr(0, file.size() - 4);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for bytes from 0x80 up.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// ---------------------------------------------------------------------------
// navu-utf8 against navu and iconv.

struct Lookup {
  // Shown by SCOPED_TRACE when a comparison fails, so it should tell the rows of a table apart.
  const char* what;
  std::vector<std::string> options;  // as given on the command line
  std::string word;                  // UTF-8; navu gets it in CP932
  std::vector<std::string> dictionaries;
  std::string navuopt = {};  // empty: NAVUOPT not set
  // An empty word is still passed, as an empty argument. Only false leaves the argument out, and
  // then the first dictionary name would move into the word's place.
  bool has_word = true;
};

// An empty navuopt leaves the variable out altogether, so a Lookup cannot express a NAVUOPT that
// is set but empty.
std::vector<std::string> environment_for(const Lookup& lookup) {
  std::vector<std::string> env;
  if (!lookup.navuopt.empty()) env.push_back("NAVUOPT=" + lookup.navuopt);
  return env;
}

// Every navu-utf8 run sees a dictionary path of its own: a home and data
// folders inside the test's directory, so that nothing installed on the
// machine is found.
std::vector<std::string> isolated(const std::string& root, std::vector<std::string> env) {
  // The name is compared together with its "=" and only at the start of an entry, so
  // "XDG_DATA_HOME=..." does not pass for HOME.
  auto has = [&env](const std::string& name) {
    return std::any_of(env.begin(), env.end(),
                       [&name](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
  };
  // A value the caller set is kept. The default folders are only named here, not created, but
  // their paths turn up in the "looked in" messages that some tests compare word for word.
  if (!has("HOME")) env.push_back("HOME=" + root + "/home");
  if (!has("XDG_DATA_DIRS")) env.push_back("XDG_DATA_DIRS=" + root + "/nowhere");
  return env;
}

// Puts the arguments in the order options, word, dictionaries, as both programs take them. The
// flag chooses the program's side of the comparison: navu gets the word in CP932 and just NAVUOPT,
// navu-utf8 gets it in UTF-8 and the isolated folders as well.
Outcome run_lookup(const std::string& program, const std::string& cwd, const Lookup& lookup,
                   bool word_in_cp932) {
  std::vector<std::string> args = lookup.options;
  if (lookup.has_word) args.push_back(word_in_cp932 ? sj(lookup.word) : lookup.word);
  args.insert(args.end(), lookup.dictionaries.begin(), lookup.dictionaries.end());
  std::vector<std::string> env = environment_for(lookup);
  if (!word_in_cp932) env = isolated(cwd, env);
  return run_program(program, args, env, cwd);
}

// What the system's iconv makes of CP932 text, carriage returns removed.
std::string system_iconv(const TempDir& dir, const std::string& cp932) {
  // The file is written into the test's own folder and overwritten by each comparison. That folder
  // is passed apart from the look-up's working directory, so nothing is written beside the sample
  // dictionary.
  write_file(dir.file("iconv-input"), cp932);
  // iconv runs with an empty environment, so its full path is found beforehand.
  Outcome converted = run_program(find_on_path("iconv"),
                                  {"-f", "CP932", "-t", "UTF-8", dir.file("iconv-input")}, {},
                                  dir.path());
  // A status other than 0 means that navu printed bytes which iconv does not accept as CP932. The
  // comparison of the text would then rest on a conversion that stopped early.
  EXPECT_EQ(converted.exit_status, 0) << converted.err;
  std::string text = converted.out;
  // navu's lines keep their carriage returns through the conversion, while navu-utf8 prints plain
  // line feeds. They are removed after converting, on the UTF-8 text.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Runs navu and navu-utf8 on one look-up and compares what they printed.
// Every look-up is meant to print entries and no message, or the
// comparison would say little.
void expect_same_as_navu(const TempDir& dir, const std::string& cwd, const Lookup& lookup) {
  SCOPED_TRACE(lookup.what);
  Outcome navu = run_lookup(NAVU_BINARY, cwd, lookup, true);
  Outcome utf8 = run_lookup(NAVU_UTF8_BINARY, cwd, lookup, false);
  // Two empty outputs would be equal, so a look-up that finds nothing must fail here. A new row in
  // the tables below needs a word that is in the dictionary.
  EXPECT_FALSE(navu.out.empty()) << "the look-up prints nothing";
  EXPECT_EQ(navu.err, "");
  EXPECT_EQ(utf8.exit_status, 0);
  EXPECT_EQ(utf8.out, system_iconv(dir, navu.out));
  EXPECT_EQ(utf8.err, "");
}

// The test framework makes a new object for each test, and with it a new folder that SetUp fills.
// A test may therefore add files, lock them or change the folder's permissions without touching
// the others.
class Utf8EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { write_fixtures(dir_); }
  Outcome utf8(const std::vector<std::string>& arguments,
               const std::vector<std::string>& env = {},
               StdoutTarget target = StdoutTarget::kCapture) {
    // The fixture folder is the working directory, so TEST and SECOND are found there by their
    // bare names. It is also the root for isolated(), which makes the missing-dictionary messages
    // predictable.
    return run_program(NAVU_UTF8_BINARY, arguments, isolated(dir_.path(), env), dir_.path(),
                       target);
  }
  TempDir dir_;
};

TEST_F(Utf8EndToEnd, PrintsWhatNavuPrintsInUtf8) {
  // The last string of a row is NAVUOPT where it is given. "ZA" there turns かー into a fuzzy prefix
  // that reaches カード. In the last row "/Z-" takes the Z away again and leaves the A, so the word
  // has to be written カー, as the headword has it. The prefix look-up with the empty word matches
  // each entry of the file.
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
      {"quiet", {"/S5"}, "カード", {"TEST"}},
      {"list file", {"/@"}, "カード", {}},
      {"NAVUOPT", {}, "かー", {"TEST"}, "ZA"},
      {"NAVUOPT overridden", {"/Z-"}, "カー", {"TEST"}, "ZA"},
  };
  for (const Lookup& lookup : lookups) {
    expect_same_as_navu(dir_, dir_.path(), lookup);
  }
}

TEST_F(Utf8EndToEnd, PrintsWhatNavuPrintsForTheSampleDictionary) {
  const std::string examples = NAVU_EXAMPLES_DIR;
  // Stops the test at once when the sample is not there. Otherwise each row below would fail with
  // a less clear message.
  ASSERT_TRUE(fs::is_regular_file(examples + "/WAVE.DIC"));
  const Lookup lookups[] = {
      {"every entry", {"/A"}, "", {"WAVE"}},
      {"every entry, references followed", {"/A/J"}, "", {}},
      {"every entry, fuzzily", {"/Z/A"}, "", {}},
      {"every entry with a body line", {"/T"}, "", {"WAVE.DIC"}},
      {"fuzzy", {"/Z"}, "カード", {}},
      {"references", {"/J"}, "CPU", {}},
  };
  // The look-ups run inside the examples folder, while iconv's input goes to the fixture folder.
  // The fixture's own WAVE.DIC is not in the working directory here, so the sample is what is
  // read.
  for (const Lookup& lookup : lookups) expect_same_as_navu(dir_, examples, lookup);
}

// The usual forms of the options mean what the old ones do.
TEST_F(Utf8EndToEnd, TheUsualOptionFormsMeanWhatTheOldOnesDo) {
  struct Pair {
    std::vector<std::string> usual;
    std::vector<std::string> old;
  };
  // Some rows also fix where options may stand: "--fuzzy" works behind the word and the
  // dictionary. "--list-file=NAVU.LST" against a bare "/@" shows which list file the old form
  // reads by default. The "-d" row keeps the dictionaries in the order they were given, and in the
  // last row "/A-" switches prefix search off before "-a" switches it on.
  const Pair pairs[] = {
      {{"-a", "カ", "TEST"}, {"/A", "カ", "TEST"}},
      {{"--prefix", "カ", "TEST"}, {"/A", "カ", "TEST"}},
      {{"-z", "かーど", "TEST"}, {"/Z", "かーど", "TEST"}},
      {{"かーど", "TEST", "--fuzzy"}, {"/Z", "かーど", "TEST"}},
      {{"-t", "メモリ", "TEST"}, {"/T", "メモリ", "TEST"}},
      {{"--full-text", "-z", "ｶｰﾄﾞ", "TEST"}, {"/TZ", "ｶｰﾄﾞ", "TEST"}},
      {{"-jt", "装置", "TEST"}, {"/J/T", "装置", "TEST"}},
      {{"--follow-references", "カード", "TEST"}, {"/J", "カード", "TEST"}},
      {{"-q", "カード", "TEST"}, {"/S", "カード", "TEST"}},
      {{"--quiet", "カード", "TEST", "SECOND"}, {"/S", "カード", "TEST", "SECOND"}},
      {{"-f", "NAVU.LST", "カード"}, {"/@NAVU.LST", "カード"}},
      {{"--list-file=NAVU.LST", "カード"}, {"/@", "カード"}},
      {{"-d", "SECOND", "--dictionary", "TEST", "カード"}, {"カード", "SECOND", "TEST"}},
      {{"--standard", "カード"}, {"/9", "カード"}},
      {{"/A-", "-a", "カ", "TEST"}, {"/A", "カ", "TEST"}},  // in the order given
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(::testing::PrintToString(pair.usual));
    Outcome usual = utf8(pair.usual);
    Outcome old = utf8(pair.old);
    // Without this, two runs that both print nothing would count as alike, and a misspelt option
    // on both sides would pass.
    EXPECT_NE(old.out, "");
    EXPECT_EQ(usual.out, old.out);
    EXPECT_EQ(usual.err, old.err);
    EXPECT_EQ(usual.exit_status, old.exit_status);
  }
}

// What a user of today's command-line tools tries first: each of these
// behaved like the old program before (search words, silent fallbacks,
// exit status 0 for everything).
TEST_F(Utf8EndToEnd, BehavesAsTodaysCommandLineToolsDo) {
  // The extra files are each unusable in their own way: a folder with a dictionary's name, a text
  // without the closing "-" line, and a link that points to itself. They stay for all the cases
  // below, including those that name no dictionary.
  fs::create_directory(dir_.file("FOLDER.DIC"));
  write_file(dir_.file("NOTDICT.DIC"), "just text\r\nno line closes a preamble\r\n");
  fs::create_symlink("LOOP.DIC", dir_.file("LOOP.DIC"));  // no file opens through it
  const std::string version = std::string("navu-utf8 ") + NAVU_VERSION + "\n";
  // Ends in a blank on purpose: the loop below then compares just the start of the output, so the
  // help text can change without breaking this test.
  const std::string help_start = std::string("navu-utf8 ") + NAVU_VERSION + ": ";
  const std::string test_card = "--- TEST.DIC ---\n" + padded_headword("カード", "かーど") +
                                "\n磁気カードなど。\n→メモリ\n";
  // These are the current directory and the two folders that follow from isolated(): HOME gives
  // home/.local/share/navu, and XDG_DATA_DIRS gives nowhere/navu. A change to those defaults
  // changes this text.
  const std::string looked_in = "(looked in ., " + dir_.path() + "/home/.local/share/navu, " +
                                dir_.path() + "/nowhere/navu)";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // a line ending in ": " is matched as the start
    std::string err;
  };
  // The status is 0 for printed entries, help and version, 1 when nothing was found, and 2 when
  // something asked for could not be done, even if another dictionary printed its entry. NOTDICT
  // shows the difference: met while searching the whole path it gives a message and status 1, but
  // named on the command line it gives status 2.
  const Case cases[] = {
      {"-h", {"-h"}, 0, help_start, ""},
      {"--help behind a word", {"--help", "x"}, 0, help_start, ""},
      {"-h among everything", {"/Z", "カード", "TEST", "-h"}, 0, help_start, ""},
      {"-V", {"-V"}, 0, version, ""},
      {"--version behind a word", {"--version", "x"}, 0, version, ""},
      {"an unknown option", {"-Z", "CPU"}, 2, "",
       "navu-utf8: unknown option -Z (see navu-utf8 --help); put \"--\" before a search word "
       "that begins with \"-\"\n"},
      {"an unknown long option", {"カード", "--fuzzier", "TEST"}, 2, "",
       "navu-utf8: unknown option --fuzzier (see navu-utf8 --help)\n"},
      {"an ambiguous long option", {"--f", "カード"}, 2, "",
       "navu-utf8: option --f is ambiguous: --full-text, --fuzzy, --follow-references (see "
       "navu-utf8 --help)\n"},
      {"a value that is not wanted", {"--json=yes", "カード"}, 2, "",
       "navu-utf8: option --json takes no value (see navu-utf8 --help)\n"},
      {"a value that is missing", {"カード", "-d"}, 2, "",
       "navu-utf8: option -d needs a value (see navu-utf8 --help)\n"},
      {"a bad colour choice", {"--color=sometimes", "カード"}, 2, "",
       "navu-utf8: --color takes auto, always or never, not \"sometimes\" (see navu-utf8 "
       "--help)\n"},
      {"an unknown old option letter", {"/Q"}, 2, "",
       "navu-utf8: unknown option letter \"Q\" in \"/Q\" (see navu-utf8 --help)\n"},
      // Without a word, the words come from standard input: none here.
      {"no search word", {"/Z"}, 1, "", ""},
      {"no arguments", {}, 1, "", ""},
      {"a word that begins with -, behind --", {"--", "-Z", "TEST"}, 0,
       "--- TEST.DIC ---\n#-Z\nハイフンで始まる見出し。\n", ""},
      {"-- before an old option string makes it the word", {"-a", "--", "/x", "TEST"}, 1, "", ""},
      {"nothing found", {"ありません", "TEST"}, 1, "", ""},
      // Every dictionary on the path: the one that is none is mentioned.
      {"nothing found, fuzzily in every dictionary", {"-z", "ありません"}, 1, "",
       "navu-utf8: NOTDICT.DIC: not a dictionary (no line beginning with \"-\" closes its "
       "preamble)\n"},
      {"a missing dictionary, and no default in its place", {"カード", "nosuch"}, 2, "",
       "navu-utf8: nosuch: no such dictionary " + looked_in + "\n"},
      {"a missing dictionary beside one that is found", {"カード", "nosuch", "TEST"}, 2, test_card,
       "navu-utf8: nosuch: no such dictionary " + looked_in + "\n"},
      {"an empty name", {"カード", ""}, 2, "",
       "navu-utf8: an empty dictionary name names no dictionary\n"},
      {"a missing file name", {"カード", "sub/nosuch"}, 2, "",
       "navu-utf8: sub/nosuch: no such dictionary (tried sub/nosuch, sub/nosuch.DIC)\n"},
      {"a directory", {"カード", "FOLDER"}, 2, "",
       "navu-utf8: FOLDER.DIC: is a directory, not a dictionary\n"},
      {"not a dictionary", {"カード", "NOTDICT", "TEST"}, 2, test_card,
       "navu-utf8: NOTDICT.DIC: not a dictionary (no line beginning with \"-\" closes its "
       "preamble)\n"},
      {"a file that cannot be opened", {"カード", "LOOP", "TEST"}, 2, test_card,
       "navu-utf8: LOOP.DIC: cannot be read: Too many levels of symbolic links\n"},
      {"messages off, the status stays", {"-s", "カード", "nosuch", "FOLDER"}, 2, "", ""},
      {"a missing list file", {"/@nosuch.lst", "カード"}, 2, "",
       "navu-utf8: nosuch.lst: cannot read the list file: no such file\n"},
      {"a missing list file beside a dictionary", {"-f", "nosuch.lst", "カード", "SECOND"}, 2,
       "--- SECOND.DIC ---\n#カード\n二つ目の辞書のカード。\n",
       "navu-utf8: nosuch.lst: cannot read the list file: no such file\n"},
      {"a directory as the list file", {"-f", ".", "カード"}, 2, "",
       "navu-utf8: .: is a directory, not a list file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome = utf8(c.arguments);
    EXPECT_EQ(outcome.exit_status, c.status);
    // The empty string is tested first because back() must not be called on it. Help is the one
    // output here that ends in a blank; the other texts end in a line feed or are empty and are
    // compared whole.
    if (!c.out.empty() && c.out.back() == ' ') {
      EXPECT_EQ(outcome.out.substr(0, c.out.size()), c.out);
    } else {
      EXPECT_EQ(outcome.out, c.out);
    }
    EXPECT_EQ(outcome.err, c.err);
  }
}

// Root reads every file: run as root, the test runs navu-utf8 as the user
// nobody (through setpriv), from a copy in the test's folder, which is
// opened to all users, so that the file's own permissions are all that
// stops it.
TEST_F(Utf8EndToEnd, AFileThatMayNotBeReadIsSaidToBeSo) {
  // The preamble is just its closing line, so there is no title. The entry is a proper one that
  // カード would find, so the file's permissions are what keeps it from being printed.
  write_file(dir_.file("LOCKED.DIC"), dictionary({"-", "#カード", "鍵付き"}));
  fs::permissions(dir_.file("LOCKED.DIC"), fs::perms::none);
  std::string program = NAVU_UTF8_BINARY;
  std::vector<std::string> prefix;
  // Without root rights the binary is run directly and `prefix` stays empty. With them, the loop
  // below starts setpriv instead, and its arguments lead up to the real program.
  if (::geteuid() == 0) {
    program = dir_.file("navu-utf8");
    fs::copy_file(NAVU_UTF8_BINARY, program);
    // This replaces the folder's permissions with read and enter for all, write for the owner
    // alone. The user nobody needs that to enter the folder, start the copy and read TEST.DIC.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    // `program` must go into the list before the next line overwrites it. The command then reads
    // setpriv, its three options, the copy of navu-utf8, the word and the dictionary.
    prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
    program = find_on_path("setpriv");
  }
  struct Case {
    const char* dictionary;
    int status;
    const char* err;
  };
  // The first row is the control: if the change of user or the copied program did not work, TEST
  // would fail too, and the refusal of LOCKED would prove nothing.
  const Case cases[] = {
      {"TEST", 0, ""},  // the same user reads a file that all may read
      {"LOCKED", 2, "navu-utf8: LOCKED.DIC: permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dictionary);
    std::vector<std::string> arguments = prefix;
    arguments.insert(arguments.end(), {"カード", c.dictionary});
    Outcome outcome = run_program(program, arguments, isolated(dir_.path(), {}), dir_.path());
    EXPECT_EQ(outcome.exit_status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    // Compares two truth values: output must be there exactly when the status is 0, so a refused
    // file may not print part of an entry.
    EXPECT_EQ(outcome.out.empty(), c.status != 0) << outcome.out;
  }
}

TEST_F(Utf8EndToEnd, ASearchWordThatShiftJisCannotHoldFindsNothingInShiftJisDictionaries) {
  // Such a word is looked up (a UTF-8 dictionary can hold it), and no
  // Shift_JIS dictionary holds it.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    bool names_missing;  // the missing dictionary is reported
  };
  // The second row guards against dropping what Shift_JIS lacks: without the emoji the word would
  // be カード, which TEST holds. In the third, the missing dictionary is reported and raises the
  // status to 2, although the word could not have been found anyway.
  const Case cases[] = {
      {{"한국"}, 1, false},
      {{"/Z", "カード😀", "TEST"}, 1, false},
      {{"/A", "café", "TEST", "MISSING"}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Outcome outcome = utf8(c.arguments);
    EXPECT_EQ(outcome.exit_status, c.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.find("cannot represent"), std::string::npos) << outcome.err;
    // Both sides are booleans, so this checks the message in both directions: present where a
    // dictionary is missing, absent where none is.
    EXPECT_EQ(outcome.err.find("MISSING") != std::string::npos, c.names_missing) << outcome.err;
  }
}

TEST_F(Utf8EndToEnd, ASearchWordThatIsNotUtf8IsRefused) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // The offset counts bytes from the start of the word and points at the first bad one. In
  // "ab\xff" that is 2. In the last row カ takes bytes 0 to 2, and the character cut off behind it
  // begins at 3. That row also names a missing dictionary, yet the message about the word stands
  // alone.
  const Case cases[] = {
      // A word in Shift_JIS is navu's: the message says so.
      {{sj("カード")}, "navu-utf8: the search word is not valid UTF-8 (byte 0x83 at offset 0); "
                      "it reads as Shift_JIS: navu takes Shift_JIS words, navu-utf8 UTF-8 ones\n"},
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
  // Four kinds of damage: a two-byte code that CP932 does not assign, a lead byte before a blank,
  // a byte that begins no character inside a headword, and a lead byte just before the line's end.
  // The pieces are joined as separate strings so that sj converts the readable text alone and the
  // raw bytes go in unchanged.
  write_file(dir_.file("BAD.DIC"), sj("壊れた辞書\r\n-\r\n#壊れ\r\n前") + "\x85\x40" + sj("後ろ\r\n") + "\x81" +
                            sj(" 続き\r\n#") + "\xff" + sj("語\r\n本文の終わりに") + "\x81\r\n\x1a");
  Outcome exact = utf8({"壊れ", "BAD"});
  EXPECT_EQ(exact.exit_status, 0);
  // The unassigned pair becomes one mark, not two. The lone lead byte becomes one mark as well and
  // does not swallow the blank behind it.
  EXPECT_EQ(exact.out, "--- BAD.DIC ---\n#壊れ\n前\uFFFD後ろ\n\uFFFD 続き\n");
  EXPECT_EQ(exact.err, "");

  Outcome full_text = utf8({"/T", "/S", "終わり", "BAD"});
  EXPECT_EQ(full_text.exit_status, 0);
  // A broken byte costs only itself: 語 follows the bad one in the headword, the search still finds
  // 終わり in a damaged line, and the lead byte at the end leaves the line break in place.
  EXPECT_EQ(full_text.out, "#\uFFFD語\n本文の終わりに\uFFFD\n");
}

TEST_F(Utf8EndToEnd, DictionaryNamesAndOptionsArePassedAsGiven) {
  // File names in UTF-8, as today's file systems spell them.
  write_file(dir_.file("辞書.DIC"), dictionary({"-", "#カード", "UTF-8 の名前の辞書。"}));
  write_file(dir_.file("リスト.LST"), "辞書\n");
  // Two of the names have no file, and the second of them is not even valid UTF-8. With "-s" the
  // messages are off, so the status 2 is the only trace of them beside the entry from the
  // dictionary that exists.
  Outcome named = utf8({"-s", "カード", "辞書", "無い辞書", "\xff\xfe"});
  EXPECT_EQ(named.exit_status, 2);
  EXPECT_EQ(named.out, "--- 辞書.DIC ---\n#カード\nUTF-8 の名前の辞書。\n");

  Outcome listed = utf8({"/@リスト.LST", "カード"});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_EQ(listed.out, "--- 辞書.DIC ---\n#カード\nUTF-8 の名前の辞書。\n");
  EXPECT_EQ(listed.err, "");

  // A "/" argument behind the word is a dictionary name, not converted either.
  Outcome slash = utf8({"カード", "/Ｚ"});
  // The slash makes the name a path, so it is tried as it stands and with ".DIC" added, and not
  // looked for along the folders.
  EXPECT_EQ(slash.err, "navu-utf8: /Ｚ: no such dictionary (tried /Ｚ, /Ｚ.DIC)\n");
}

// --json: one object a line for each printed entry, read back with a JSON
// parser; the offset is where the entry's headword line begins in the file.
TEST_F(Utf8EndToEnd, JsonLinesDescribeEachPrintedEntry) {
  // A fixture whose offsets are not the same as in the text as read:
  // carriage returns, a line too long for one piece, text that needs
  // escaping.
  const std::string odd = sj("奇妙な辞書\r\n-\r\n") + std::string(2500, 'x') + "\r\n" +
                          sj("\r\r#引用\"と\\と\tタブ\r\n") + "ctl\x01" + sj("と削除\x7f\r\n\r\n") +
                          sj("#カード\r\n→引用\"と\\と\tタブ\r\n\x1a");
  // The preamble is 15 bytes long and the line of x's is 2502 with its line end, so the first
  // headword line begins at byte 2517. Its "#" stands at 2519, behind two carriage returns. The
  // quotation mark, backslash and tab occur in a headword, in a reference to it and so in the JSON
  // strings of both entries.
  write_file(dir_.file("ODD.DIC"), odd);
  // `word` is what led to the entry: the search word, or for a reference the word it names.
  // `headword` is the line as it stands in the file, with "#", padding and reading, while `key` is
  // the bare term: "#ＲＡＭ (1)" has the key ＲＡＭ. The blank line that separates entries is not part
  // of `body`.
  struct Expected {
    std::string file;
    std::string match;
    std::string word;
    std::string headword;
    std::string key;
    std::vector<std::string> body;
  };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<Expected> entries;
  };
  const std::string card = padded_headword("カード", "かーど");
  // In the first case the body of カード leads to メモリ, whose body leads to both entries for ＲＡＭ, and
  // there the chain ends. In the second, メモリ counts as "key" because the word is its headword and
  // not in its body; the two other entries have it in a body line.
  const Case cases[] = {
      {"by key and as references",
       {"--json", "-j", "カード", "TEST"},
       {{"TEST.DIC", "key", "カード", card, "カード", {"磁気カードなど。", "→メモリ"}},
        {"TEST.DIC", "reference", "メモリ", "#メモリ", "メモリ", {"記憶装置。→ＲＡＭ"}},
        {"TEST.DIC", "reference", "ＲＡＭ", "#ＲＡＭ (1)", "ＲＡＭ", {"読み書きできるメモリ。"}},
        {"TEST.DIC", "reference", "ＲＡＭ", "#ＲＡＭ (2)", "ＲＡＭ", {"羊。"}}}},
      {"by full text",
       {"--json", "-t", "メモリ", "TEST"},
       {{"TEST.DIC", "full-text", "メモリ", card, "カード", {"磁気カードなど。", "→メモリ"}},
        {"TEST.DIC", "key", "メモリ", "#メモリ", "メモリ", {"記憶装置。→ＲＡＭ"}},
        {"TEST.DIC", "full-text", "メモリ", "#ＲＡＭ (1)", "ＲＡＭ", {"読み書きできるメモリ。"}}}},
      {"escaped text, odd offsets, no header",
       {"--json", "-j", "カード", "ODD", "nosuch"},
       {{"ODD.DIC", "key", "カード", "#カード", "カード", {"→引用\"と\\と\tタブ"}},
        {"ODD.DIC", "reference", "引用\"と\\と\tタブ", "#引用\"と\\と\tタブ",
         "引用\"と\\と\tタブ", {"ctl\x01と削除\x7f"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome = utf8(c.arguments);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < outcome.out.size();) {
      const std::size_t end = outcome.out.find('\n', at);
      // It has to stop the test: with npos, the step to end + 1 would wrap to 0 and the loop would
      // start again from the first line without end.
      ASSERT_NE(end, std::string::npos) << "the last line ends in a line feed";
      lines.push_back(outcome.out.substr(at, end - at));
      at = end + 1;
    }
    // The loop below reads c.entries at each line's index, so unequal counts must end the test
    // here.
    ASSERT_EQ(lines.size(), c.entries.size()) << outcome.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      const nlohmann::json entry = nlohmann::json::parse(lines[i]);
      const Expected& e = c.entries[i];
      // The eight members checked below and "offset" make nine. A new member in the output
      // therefore fails here until it is given a check of its own.
      EXPECT_EQ(entry.size(), 9u);
      EXPECT_EQ(entry["type"], "entry");
      EXPECT_EQ(entry["dictionary"], dictionary_name_of(e.file));
      EXPECT_EQ(entry["file"], e.file);
      EXPECT_EQ(entry["match"], e.match);
      EXPECT_EQ(entry["word"], e.word);
      EXPECT_EQ(entry["headword"], e.headword);
      EXPECT_EQ(entry["key"], e.key);
      EXPECT_EQ(entry["body"], e.body);
      // The file holds the headword line at the offset, behind any
      // carriage returns that begin it.
      const std::string bytes = read_file(dir_.file(e.file));
      const std::size_t offset = entry["offset"].get<std::size_t>();
      // The two assertions protect the reads that follow: the offset must lie inside the file and
      // be the start of a line. For the first entry of ODD.DIC that means 2517; 2519, the place of
      // the "#", would be refused because a carriage return stands before it.
      ASSERT_LT(offset, bytes.size());
      ASSERT_TRUE(offset == 0 || bytes[offset - 1] == '\n');
      const std::size_t text = bytes.find_first_not_of('\r', offset);
      // The headword is converted back to CP932 because the offset counts bytes of the file as
      // stored, not of the UTF-8 text that was printed.
      EXPECT_EQ(bytes.substr(text, sj(e.headword).size()), sj(e.headword));
    }
  }
  // A dictionary stored in UTF-8 gives the same objects as its Shift_JIS
  // twin, but for the offsets, which count each file's own bytes.
  write_file(dir_.file("TWIN.DIC"), sj("双子\r\n-\r\n#カード\r\n→メモリ\r\n\r\n#メモリ\r\n①と髙\r\n\x1a"));
  // The same text in UTF-8, without a byte order mark. Both twins end in the same control byte.
  write_file(dir_.file("TWIN8.DIC"), "双子\r\n-\r\n#カード\r\n→メモリ\r\n\r\n#メモリ\r\n①と髙\r\n\x1a");
  Outcome twin = utf8({"--json", "-j", "カード", "TWIN"});
  Outcome twin8 = utf8({"--json", "-j", "カード", "TWIN8"});
  EXPECT_EQ(twin.exit_status, 0);
  EXPECT_EQ(twin8.err, "");
  // The length of the first object's opening. It serves further down as a lower limit, so that two
  // outputs cut down to almost nothing do not pass as equal.
  const std::size_t cut = std::string("{\"type\":\"entry\",\"dictionary\":\"twin").size();
  // The first headword stands behind the title and the "-" line: 双子 is 4 bytes in Shift_JIS, which
  // gives 4 + 2 + 3 = 9. In UTF-8 it is 6 bytes, which gives 11. The comma at the end keeps 9 from
  // matching the start of a longer number.
  const std::string first = "\"offset\":" + std::to_string(sj("双子\r\n-\r\n").size()) + ",";
  EXPECT_NE(twin.out.find(first), std::string::npos) << twin.out;
  const std::string first8 = "\"offset\":" + std::to_string(std::string("双子\r\n-\r\n").size()) + ",";
  EXPECT_NE(twin8.out.find(first8), std::string::npos) << twin8.out;
  std::string expected = twin.out, got = twin8.out;
  // Takes out what must differ between the twins, the offsets and the file's name, so that the
  // rest can be compared as plain text.
  for (std::string* text : {&expected, &got}) {
    // The text "offset": with its quotes and colon is 9 characters long, so the digits from there
    // to the next comma are erased. The step ++at is needed because the member's name stays in
    // place and would be found again without end.
    for (std::size_t at = 0; (at = text->find("\"offset\":", at)) != std::string::npos; ++at) {
      text->erase(at + 9, text->find(',', at) - (at + 9));
    }
    // The longer name is tried first, since "twin" is also the start of "twin8" and would leave
    // the 8 behind. The lower-case form comes from the dictionary's name, and the next loop does
    // the same for the upper-case one in the file's name.
    for (std::size_t at = 0; (at = text->find("twin", at)) != std::string::npos; at += 4) {
      text->replace(at, text->compare(at, 5, "twin8") == 0 ? 5 : 4, "T");
    }
    for (std::size_t at = 0; (at = text->find("TWIN", at)) != std::string::npos; at += 4) {
      text->replace(at, text->compare(at, 5, "TWIN8") == 0 ? 5 : 4, "T");
    }
  }
  EXPECT_GT(expected.size(), cut);
  EXPECT_EQ(got, expected);

  // Messages stay on standard error, and the exit status says what happened.
  Outcome odd_run = utf8({"--json", "-j", "カード", "ODD", "nosuch"});
  EXPECT_EQ(odd_run.exit_status, 2);
  // The first 33 characters are enough to recognise the message; the folders that were looked in
  // follow and depend on the test's folder.
  EXPECT_EQ(odd_run.err.substr(0, 33), "navu-utf8: nosuch: no such dictio");
  Outcome none = utf8({"--json", "ありません", "TEST"});
  EXPECT_EQ(none.exit_status, 1);
  // Without a match there is no output at all, not an empty object or list. A program reading the
  // lines simply gets none.
  EXPECT_EQ(none.out, "");

  // The dictionaries, listed as JSON.
  Outcome listed = utf8({"--json", "-l", "SECOND", "WAVE"});
  EXPECT_EQ(listed.exit_status, 0);
  // The dictionaries come in the order they were named. The size is that of the file in bytes, its
  // final 0x1A included, and the title is the first line of the preamble, converted to UTF-8.
  EXPECT_EQ(listed.out, "{\"type\":\"dictionary\",\"name\":\"second\",\"file\":\"SECOND.DIC\","
                        "\"size\":" + std::to_string(fs::file_size(dir_.file("SECOND.DIC"))) +
                            ",\"title\":\"二つ目\"}\n"
                        "{\"type\":\"dictionary\",\"name\":\"wave\",\"file\":\"WAVE.DIC\","
                        "\"size\":" + std::to_string(fs::file_size(dir_.file("WAVE.DIC"))) +
                            ",\"title\":\"既定の辞書\"}\n");
}

// Colour as rg has it: on a terminal unless NO_COLOR says otherwise, or
// as --color chooses; header lines bold, matched text highlighted.
TEST_F(Utf8EndToEnd, ColourIsChosenAsTodaysToolsChooseIt) {
  const std::string bold = "\x1b[1m", match = "\x1b[1;31m", reset = "\x1b[0m";
  const std::string plain = "--- TEST.DIC ---\n" + padded_headword("カード", "かーど") +
                            "\n磁気カードなど。\n→メモリ\n";
  // The "#" takes 1 byte and カード 9 in UTF-8, so substr(10) gives the padding and the reading. The
  // カード in the body stays plain, because this is a look-up by key. The header's line feed stands
  // outside the bold text.
  const std::string coloured = bold + "--- TEST.DIC ---" + reset + "\n#" + match + "カード" +
                               reset + padded_headword("カード", "かーど").substr(10) +
                               "\n磁気カードなど。\n→メモリ\n";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    StdoutTarget target;
    std::vector<std::string> env;
    // A reference to one of the two strings above, which must live as long as the table.
    const std::string& expected;
  };
  // An empty NO_COLOR counts as not set. The order of power can be read from the rows:
  // --color=always colours even a file with NO_COLOR=1, --color=never stops colour on a terminal,
  // and with auto or no option the target decides.
  const Case cases[] = {
      {"terminal", {}, StdoutTarget::kTerminal, {}, coloured},
      {"terminal, NO_COLOR empty", {}, StdoutTarget::kTerminal, {"NO_COLOR="}, coloured},
      {"terminal, NO_COLOR set", {}, StdoutTarget::kTerminal, {"NO_COLOR=1"}, plain},
      {"terminal, never", {"--color=never"}, StdoutTarget::kTerminal, {}, plain},
      {"terminal, auto", {"--color=auto"}, StdoutTarget::kTerminal, {}, coloured},
      {"pipe", {}, StdoutTarget::kCapture, {}, plain},
      {"pipe, auto", {"--color=auto"}, StdoutTarget::kCapture, {}, plain},
      {"pipe, always", {"--color=always"}, StdoutTarget::kCapture, {}, coloured},
      {"file, always despite NO_COLOR", {"--color=always"}, StdoutTarget::kFile, {"NO_COLOR=1"},
       coloured},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = c.options;
    // The missing dictionary is there to make each run write a message, also on a terminal. That
    // is why the status is 2 although the entry is printed.
    arguments.insert(arguments.end(), {"カード", "TEST", "MISSING"});
    Outcome outcome = utf8(arguments, c.env, c.target);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.out, c.expected);
    EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos);  // messages never coloured
  }

  // What is highlighted: the part of the key that matched, and in full
  // text every occurrence in a body line, fuzzy ones too.
  struct Highlight {
    std::vector<std::string> arguments;
    std::string out;
  };
  // The highlight keeps the dictionary's own spelling: the fuzzy かー marks カー in one headword and
  // the half-width ｶｰ in another. There substr(7) skips the "#" and two characters of 3 bytes
  // each, so the rest begins with ド. In the full-text rows a headword is marked only if it matches
  // too: カード in SECOND is, the two headwords above 装置 are not.
  const Highlight highlights[] = {
      {{"-q", "-a", "ｶｰ", "TEST"}, "#" + match + "ｶｰ" + reset + "ﾄﾞﾘｰﾀﾞｰ\nカードを読む装置。\n"},
      {{"-q", "-az", "かー", "TEST"},
       "#" + match + "カー" + reset + padded_headword("カード", "かーど").substr(7) +
           "\n磁気カードなど。\n→メモリ\n#" + match + "ｶｰ" + reset + "ﾄﾞﾘｰﾀﾞｰ\nカードを読む装置。\n"},
      {{"-q", "-tz", "かーど", "SECOND"},
       "#" + match + "カード" + reset + "\n二つ目の辞書の" + match + "カード" + reset + "。\n"},
      {{"-q", "-t", "装置", "TEST"},
       "#ｶｰﾄﾞﾘｰﾀﾞｰ\nカードを読む" + match + "装置" + reset + "。\n#メモリ\n記憶" + match + "装置" +
           reset + "。→ＲＡＭ\n"},
  };
  for (const Highlight& h : highlights) {
    SCOPED_TRACE(::testing::PrintToString(h.arguments));
    std::vector<std::string> arguments = {"--color=always"};
    arguments.insert(arguments.end(), h.arguments.begin(), h.arguments.end());
    Outcome outcome = utf8(arguments);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.out, h.out);
  }
}

// The dictionary path: where names are looked for, in which order, and
// what "every dictionary" is.
TEST(Utf8Path, NamesAreLookedForAlongThePath) {
  TempDir root;
  // Makes the folders on the way, then writes a dictionary with a title and the one headword カード.
  // As the headword is the same in all of them, the body text alone tells which file an entry came
  // from.
  auto dictionary_file = [&root](const std::string& file, const std::string& title,
                                 const std::string& text) {
    fs::create_directories(fs::path(root.file(file)).parent_path());
    write_file(root.file(file), dictionary({title, "-", "#カード", text}));
  };
  dictionary_file("home/.local/share/navu/HOME.DIC", "家の辞書", "家にある。");
  dictionary_file("data/navu/wave.dic", "小文字の名前", "データの既定。");
  dictionary_file("np1/Np.dic", "一つ目", "NAVUPATH の一つ目。");
  // Np.dic and NP.DIC are one name when case is ignored. The one in np2 lies later on the path and
  // is hidden, so its texts 二つ目 and 隠れている must not appear in any output below.
  dictionary_file("np2/NP.DIC", "二つ目", "隠れている。");
  dictionary_file("np2/ZZZ.DIC", "最後", "NAVUPATH の二つ目。");
  dictionary_file("here/INLIST.DIC", "ここ", "今いる所の。");
  dictionary_file("lists/INLIST.DIC", "リストの隣", "リストの隣の。");
  dictionary_file("xdghome/navu/MINE.DIC", "XDG_DATA_HOME", "設定された所。");
  write_file(root.file("lists/L.LST"), "INLIST\r\nNP\r\n");
  fs::create_directories(root.file("empty"));

  // The doubled colon makes an empty entry in NAVUPATH, and "relative" is not an absolute path.
  // Neither may add a dictionary to the exact outputs expected below.
  const std::vector<std::string> env = {"HOME=" + root.file("home"),
                                        "NAVUPATH=" + root.file("np1") + "::" + root.file("np2"),
                                        "XDG_DATA_DIRS=" + root.file("data") + ":relative"};
  // These paths end in "/", since they serve both as the start of a printed file name and in the
  // width of the listing's file column. The widest name there is `home` plus the 8 characters of
  // HOME.DIC; other rows are padded to it, so `home` must stay the longest path.
  const std::string home = root.file("home/.local/share/navu/");
  const std::string np1 = root.file("np1/"), np2 = root.file("np2/");
  // Every fixture here is 10 to 99 bytes long: one width for the sizes.
  auto size = [&root](const char* file) { return std::to_string(fs::file_size(root.file(file))); };
  auto entry = [](const std::string& file, const std::string& text) {
    return "--- " + file + " ---\n#カード\n" + text + "\n";
  };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> env;
    std::string out;
  };
  // A dictionary from the current directory is shown by its bare name, one from the path with its
  // folder. The order is the current directory, NAVUPATH's folders, the home's folder and then
  // XDG_DATA_DIRS, as the row for every dictionary shows. In the list-file row INLIST is taken
  // from beside the list, though the current directory has one too, and NP, which is not there, is
  // found along the path.
  const Case cases[] = {
      {"from the home folder", {"カード", "HOME"}, env, entry(home + "HOME.DIC", "家にある。")},
      {"in any case, with .DIC", {"カード", "WAVE"}, env,
       entry(root.file("data/navu/wave.dic"), "データの既定。")},
      {"the first folder that has it", {"カード", "np"}, env,
       entry(np1 + "Np.dic", "NAVUPATH の一つ目。")},
      {"the current directory first", {"カード", "inlist.dic"}, env,
       entry("INLIST.DIC", "今いる所の。")},
      {"a list file's names beside it first", {"-f", "../lists/L.LST", "カード"}, env,
       entry("../lists/INLIST.DIC", "リストの隣の。") + entry(np1 + "Np.dic", "NAVUPATH の一つ目。")},
      {"every dictionary on the path", {"-q", "カード"}, env,
       "#カード\n今いる所の。\n#カード\nNAVUPATH の一つ目。\n#カード\nNAVUPATH の二つ目。\n"
       "#カード\n家にある。\n#カード\nデータの既定。\n"},
      {"XDG_DATA_HOME instead of the home's", {"-q", "カード", "MINE"},
       {"HOME=" + root.file("home"), "XDG_DATA_HOME=" + root.file("xdghome")},
       "#カード\n設定された所。\n"},
      {"the dictionaries listed", {"-l"}, env,
       "inlist  INLIST.DIC" + std::string(home.size() + 8 - 10 + 2, ' ') + size("here/INLIST.DIC") + "  ここ\n"
       "np      " + np1 + "Np.dic" + std::string(home.size() + 8 - np1.size() - 6 + 2, ' ') +
           size("np1/Np.dic") + "  一つ目\n"
       "zzz     " + np2 + "ZZZ.DIC" + std::string(home.size() + 8 - np2.size() - 7 + 2, ' ') +
           size("np2/ZZZ.DIC") + "  最後\n"
       "home    " + home + "HOME.DIC  " + size("home/.local/share/navu/HOME.DIC") + "  家の辞書\n"
       "wave    " + root.file("data/navu/wave.dic") +
           std::string(home.size() + 8 - root.file("data/navu/wave.dic").size() + 2, ' ') +
           size("data/navu/wave.dic") + "  小文字の名前\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The environment is passed as it stands, without isolated(), because the path is what is
    // being tested. The folder "here" is the current directory, the first place to be searched.
    Outcome outcome = run_program(NAVU_UTF8_BINARY, c.arguments, c.env, root.file("here"));
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
  }

  // Nothing anywhere: how to add one.
  Outcome none = run_program(NAVU_UTF8_BINARY, {"カード"},
                             {"HOME=" + root.file("empty"), "XDG_DATA_DIRS=" + root.file("empty")},
                             root.file("empty"));
  // No dictionary at all counts as an error with status 2, unlike a word that is not found in an
  // existing one, which gives 1.
  EXPECT_EQ(none.exit_status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "navu-utf8: no dictionary found (looked in ., " + root.file("empty") +
                          "/.local/share/navu, " + root.file("empty") +
                          "/navu); name one, or put .DIC files into one of these folders, such "
                          "as ~/.local/share/navu\n");
}

TEST(Utf8Install, InstallsBothProgramsAndTheirManualPages) {
  TempDir prefix;
  // Installs the finished build into a temporary folder, so the system itself is not changed. The
  // build tree must be complete, since only the install step is run here.
  Outcome installed = run_program(NAVU_CMAKE_COMMAND,
                                  {"--install", NAVU_BUILD_DIR, "--prefix", prefix.path()}, {},
                                  prefix.path());
  // Without an installed tree the checks below mean nothing, so the test stops here and shows what
  // the install step printed.
  ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
  for (const char* file : {"bin/navu", "bin/navu-utf8", "share/man/man1/navu.1.gz",
                           "share/man/man1/navu-utf8.1.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix.file(file))) << file;
  }
  // The dictionary server is an optional part of the build, so its files are expected only where
  // it was built.
  if (NAVU_HAVE_DICTD) {
    for (const char* file : {"sbin/navu-dictd", "share/man/man8/navu-dictd.8.gz"}) {
      EXPECT_TRUE(fs::is_regular_file(prefix.file(file))) << file;
    }
  }
  // The installed program runs and finds the installed sample on its path.
  EXPECT_TRUE(fs::is_regular_file(prefix.file("share/navu/WAVE.DIC")));
  // HOME and the working directory are the prefix itself, which has no dictionary at its top. The
  // sample can thus be found only through XDG_DATA_DIRS, as share/navu/WAVE.DIC.
  Outcome shown = run_program(prefix.file("bin/navu-utf8"), {"-q", "CPU"},
                              {"HOME=" + prefix.path(), "XDG_DATA_DIRS=" + prefix.file("share")},
                              prefix.path());
  EXPECT_EQ(shown.exit_status, 0);
  // Only the headword line is compared, so the body of the sample's entry may change. If no line
  // feed is found, the whole output is compared.
  EXPECT_EQ(shown.out.substr(0, shown.out.find('\n')), "#CPU                    [シーピーユー]");
}

}  // namespace
}  // namespace navu::testing
