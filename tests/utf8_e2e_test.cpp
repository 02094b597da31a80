// End-to-end tests of navu-utf8: its output must be navu's output as the
// system's iconv converts it from CP932 to UTF-8, carriage returns removed;
// beyond that, its own messages, unreadable dictionary bytes, dictionary
// names shown as given, bold headings on a terminal only, and the installed
// tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sjis_literal.h"

namespace {

using navu::testing::sj;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Running a program.

enum class Stdout { kPipe, kFile, kTerminal };

struct Launch {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // the whole environment of the program
  std::string cwd;
  Stdout stdout_to = Stdout::kPipe;
  bool search_path = false;  // find argv[0] on PATH and keep this process's environment
};

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Opens a pseudo-terminal; *slave gets its terminal end, with output
// processing off so that line feeds arrive as they were written.
int open_terminal(int* slave) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ::close(master);
    return -1;
  }
  *slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (*slave < 0) {
    ::close(master);
    return -1;
  }
  struct termios mode;
  if (::tcgetattr(*slave, &mode) == 0) {
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(*slave, TCSANOW, &mode);
  }
  return master;
}

// Reads both descriptors to their ends (a terminal's end is EIO once the
// program has closed it).
void drain(int out_fd, std::string* out, int err_fd, std::string* err) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  if (out_fd < 0) fds[0].fd = -1;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

Outcome run(const Launch& launch) {
  Outcome outcome;
  int err_pipe[2];
  if (::pipe(err_pipe) != 0) return outcome;
  int out_read = -1;  // what this process reads the program's stdout from
  int out_write = -1;
  std::string out_file;
  switch (launch.stdout_to) {
    case Stdout::kPipe: {
      int fds[2];
      if (::pipe(fds) != 0) return outcome;
      out_read = fds[0];
      out_write = fds[1];
      break;
    }
    case Stdout::kFile: {
      char name[] = "/tmp/navu-utf8-stdout-XXXXXX";
      out_write = ::mkstemp(name);
      out_file = name;
      break;
    }
    case Stdout::kTerminal:
      out_read = open_terminal(&out_write);
      break;
  }
  if (out_write < 0) return outcome;

  std::vector<char*> argv = c_strings(launch.argv);
  std::vector<char*> env = c_strings(launch.env);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (out_read >= 0) ::close(out_read);
    ::close(err_pipe[0]);
    int null_input = ::open("/dev/null", O_RDONLY);
    ::dup2(null_input, STDIN_FILENO);
    ::dup2(out_write, STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
    if (launch.search_path) {
      ::execvp(argv[0], argv.data());
    } else {
      ::execve(argv[0], argv.data(), env.data());
    }
    ::_exit(127);
  }
  ::close(out_write);
  ::close(err_pipe[1]);
  drain(out_read, &outcome.out, err_pipe[0], &outcome.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!out_file.empty()) {
    std::ifstream file(out_file, std::ios::binary);
    std::ostringstream all;
    all << file.rdbuf();
    outcome.out = all.str();
    ::unlink(out_file.c_str());
  }
  return outcome;
}

// ---------------------------------------------------------------------------
// Fixtures.

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/navu-utf8-test-XXXXXX";
    path_ = ::mkdtemp(name) != nullptr ? name : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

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
  dir.write("TEST.DIC", dictionary({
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
  dir.write("SECOND.DIC", dictionary({
                              "二つ目",
                              "-",
                              "#カード",
                              "二つ目の辞書のカード。",
                          }));
  dir.write("WAVE.DIC", dictionary({
                            "既定の辞書",
                            "-",
                            "#カード",
                            "既定の辞書にもある。",
                        }));
  dir.write("NAVU.LST", "SECOND\r\nTEST\r\n");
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
  Launch launch;
  launch.argv.push_back(program);
  for (const std::string& option : lookup.options) launch.argv.push_back(option);
  if (lookup.has_word) launch.argv.push_back(word_in_cp932 ? sj(lookup.word) : lookup.word);
  for (const std::string& name : lookup.dictionaries) launch.argv.push_back(name);
  launch.env = environment_for(lookup);
  launch.cwd = cwd;
  return run(launch);
}

// What the system's iconv makes of CP932 text, carriage returns removed.
std::string system_iconv(const TempDir& dir, const std::string& cp932) {
  dir.write("iconv-input", cp932);
  Launch launch;
  launch.argv = {"iconv", "-f", "CP932", "-t", "UTF-8", dir.file("iconv-input")};
  launch.search_path = true;
  Outcome converted = run(launch);
  EXPECT_EQ(converted.status, 0) << converted.err;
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
  EXPECT_EQ(utf8.status, navu.status);
  EXPECT_EQ(utf8.out, system_iconv(dir, navu.out));
  EXPECT_EQ(utf8.err, system_iconv(dir, navu.err));
}

class Utf8EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    write_fixtures(dir_);
  }
  Outcome utf8(std::vector<std::string> arguments, std::vector<std::string> env = {},
               Stdout stdout_to = Stdout::kPipe) {
    Launch launch;
    launch.argv = {NAVU_UTF8_BINARY};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.env = std::move(env);
    launch.cwd = dir_.path();
    launch.stdout_to = stdout_to;
    return run(launch);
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
  if (!fs::exists(examples + "/WAVE.DIC")) GTEST_SKIP() << "examples/WAVE.DIC is not in this tree";
  const Lookup lookups[] = {
      {"every entry", {"/A"}, "", {"WAVE"}},
      {"every entry, references followed", {"/A/J"}, "", {}},
      {"every entry, fuzzily", {"/Z/A"}, "", {}},
      {"every entry with a body line", {"/T"}, "", {"WAVE.DIC"}},
  };
  for (const Lookup& lookup : lookups) expect_same_as_navu(dir_, examples, lookup);
}

TEST_F(Utf8EndToEnd, ASearchWordThatShiftJisCannotHoldIsRefused) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"한국"}, "navu-utf8: the search word holds \"한\" (U+D55C), which Shift_JIS cannot represent\n"},
      {{"/Z", "カード😀", "TEST"},
       "navu-utf8: the search word holds \"😀\" (U+1F600), which Shift_JIS cannot represent\n"},
      {{"/A", "café", "TEST", "MISSING"},
       "navu-utf8: the search word holds \"é\" (U+00E9), which Shift_JIS cannot represent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    Outcome outcome = utf8(c.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message);  // nothing searched: no not-found message either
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
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message);
  }
}

TEST_F(Utf8EndToEnd, UnreadableDictionaryBytesBecomeReplacementCharacters) {
  dir_.write("BAD.DIC", sj("壊れた辞書\r\n-\r\n#壊れ\r\n前") + "\x85\x40" + sj("後ろ\r\n") + "\x81" +
                            sj(" 続き\r\n#") + "\xff" + sj("語\r\n本文の終わりに") + "\x81\r\n\x1a");
  Outcome exact = utf8({"壊れ", "BAD"});
  EXPECT_EQ(exact.status, 0);
  EXPECT_EQ(exact.out, "--- BAD.DIC ---\n#壊れ\n前\uFFFD後ろ\n\uFFFD 続き\n");
  EXPECT_EQ(exact.err, "");

  Outcome full_text = utf8({"/T", "/S", "終わり", "BAD"});
  EXPECT_EQ(full_text.status, 0);
  EXPECT_EQ(full_text.out, "#\uFFFD語\n本文の終わりに\uFFFD\n");
}

TEST_F(Utf8EndToEnd, DictionaryNamesAndOptionsArePassedAsGiven) {
  // File names in UTF-8, as today's file systems spell them.
  dir_.write("辞書.DIC", dictionary({"-", "#カード", "UTF-8 の名前の辞書。"}));
  dir_.write("リスト.LST", "辞書\n");
  Outcome named = utf8({"カード", "辞書", "無い辞書", "\xff\xfe"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, "--- 辞書.DIC ---\n#カード\nUTF-8 の名前の辞書。\n");
  EXPECT_EQ(named.err, "--- 無い辞書 がみつからない ---\n--- \xff\xfe がみつからない ---\n");

  Outcome listed = utf8({"/@リスト.LST", "カード"});
  EXPECT_EQ(listed.status, 0);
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
    Stdout stdout_to;
    std::vector<std::string> env;
    const std::string& expected;
  };
  const Case cases[] = {
      {"terminal", Stdout::kTerminal, {}, bold},
      {"terminal, NO_COLOR empty", Stdout::kTerminal, {"NO_COLOR="}, bold},
      {"terminal, NO_COLOR set", Stdout::kTerminal, {"NO_COLOR=1"}, plain},
      {"terminal, NO_COLOR set to 0", Stdout::kTerminal, {"NO_COLOR=0"}, plain},
      {"pipe", Stdout::kPipe, {}, plain},
      {"file", Stdout::kFile, {}, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome = utf8({"カード", "TEST", "MISSING"}, c.env, c.stdout_to);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, c.expected);
    EXPECT_EQ(outcome.err, "--- MISSING がみつからない ---\n");  // never bold
  }
}

TEST(Utf8Install, InstallsBothProgramsAndTheirManualPages) {
  TempDir prefix;
  ASSERT_FALSE(prefix.path().empty());
  Launch install;
  install.argv = {NAVU_CMAKE_COMMAND, "--install", NAVU_BUILD_DIR, "--prefix", prefix.path()};
  install.search_path = true;
  Outcome installed = run(install);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  for (const char* file : {"bin/navu", "bin/navu-utf8", "share/man/man1/navu.1",
                           "share/man/man1/navu-utf8.1"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix.file(file))) << file;
  }
  // The installed program runs: the usage text, in UTF-8.
  Launch usage;
  usage.argv = {prefix.file("bin/navu-utf8")};
  Outcome shown = run(usage);
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, "");
  EXPECT_EQ(shown.err.substr(0, shown.err.find('\n')),
            "基礎知識フォーマット専用検索ツール ＮＡＶＵ version.1.01j6");
}

}  // namespace
