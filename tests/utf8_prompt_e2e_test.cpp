// SPDX-License-Identifier: MIT
// navu-utf8's prompt, driven through a pseudo-terminal as a user types at
// it: words and their entries, the history (in the session and the next
// one), Tab completion, lines of options, Ctrl-C and Ctrl-D.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process.h"
#include "sjis_literal.h"
#include "terminal.h"

namespace navu::testing {
namespace {

constexpr char kUp[] = "\x1b[A";
constexpr char kCtrlC[] = "\x03";
constexpr char kCtrlD[] = "\x04";

std::string dictionary(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += sj(line) + "\r\n";
  return text + "\x1a";
}

class Utf8PromptEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("TEST.DIC"), dictionary({
                                          "テスト用",
                                          "-",
                                          "#カード",
                                          "札。",
                                          "#カーソル",
                                          "矢印。",
                                          "#カーテン",
                                          "窓の布。",
                                          "#メモリ",
                                          "記憶する所。",
                                      }));
  }

  // No LANG: the prompt takes UTF-8 all the same.
  Command prompt(const std::vector<std::string>& args) const {
    Command command;
    command.program = NAVU_UTF8_BINARY;
    command.argv = {"navu-utf8"};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.environment = {"TERM=xterm", "HOME=" + dir_.file("home"),
                           "XDG_STATE_HOME=" + dir_.file("state"),
                           "XDG_DATA_DIRS=" + dir_.file("nowhere")};
    command.directory = dir_.path();
    return command;
  }

  std::string history() const { return dir_.file("state/navu/history"); }

  // Waits for the prompt, and for the line editor to read keys.
  static bool at_prompt(TerminalSession* terminal, const std::string& mode) {
    return terminal->wait_for("navu (" + mode + ")> ") && terminal->wait_for_line_editing();
  }

  TempDir dir_;
};

TEST_F(Utf8PromptEndToEnd, WordsHistoryCompletionAndOptions) {
  {
    TerminalSession terminal(prompt({}));
    ASSERT_EQ(terminal.failure(), "");
    ASSERT_TRUE(at_prompt(&terminal, "exact")) << terminal.seen();
    terminal.type("メモリ\r");
    EXPECT_TRUE(terminal.wait_for("記憶する所。")) << terminal.unmatched();
    ASSERT_TRUE(at_prompt(&terminal, "exact")) << terminal.unmatched();
    // Up brings the word back.
    terminal.type(std::string(kUp) + "\r");
    EXPECT_TRUE(terminal.wait_for("記憶する所。")) << terminal.unmatched();
    ASSERT_TRUE(at_prompt(&terminal, "exact")) << terminal.unmatched();
    // Tab completes the one headword, and lists several.
    terminal.type("カーソ\t\r");
    EXPECT_TRUE(terminal.wait_for("矢印。")) << terminal.unmatched();
    ASSERT_TRUE(at_prompt(&terminal, "exact")) << terminal.unmatched();
    terminal.type("カー\t");
    EXPECT_TRUE(terminal.wait_for("カーソル\r\nカーテン\r\nカード\r\n")) << terminal.unmatched();
    terminal.type("ド\r");
    EXPECT_TRUE(terminal.wait_for("札。")) << terminal.unmatched();
    ASSERT_TRUE(at_prompt(&terminal, "exact")) << terminal.unmatched();
    // A line of options changes the mode the prompt names; one that would
    // change what is searched is refused.
    terminal.type("-z\r");
    ASSERT_TRUE(at_prompt(&terminal, "fuzzy")) << terminal.unmatched();
    terminal.type("かーてん\r");
    EXPECT_TRUE(terminal.wait_for("窓の布。")) << terminal.unmatched();
    ASSERT_TRUE(at_prompt(&terminal, "fuzzy")) << terminal.unmatched();
    terminal.type("-d TEST\r");
    EXPECT_TRUE(terminal.wait_for("navu-utf8: only the search options change here"))
        << terminal.unmatched();
    ASSERT_TRUE(at_prompt(&terminal, "fuzzy")) << terminal.unmatched();
    // A word not found, with a suggestion.
    terminal.type("メモル\r");
    EXPECT_TRUE(terminal.wait_for("did you mean: メモリ")) << terminal.unmatched();
    ASSERT_TRUE(at_prompt(&terminal, "fuzzy")) << terminal.unmatched();
    terminal.type(kCtrlD);
    const Outcome end = terminal.wait_for_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.exit_status, 0);
  }
  // The lines typed, each once in a row, in a private file.
  EXPECT_EQ(read_file(history()), "メモリ\nカーソル\nカード\n-z\nかーてん\n-d TEST\nメモル\n");
  struct stat info;
  ASSERT_EQ(::stat(history().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The next run begins with them.
  TerminalSession again(prompt({"-z"}));
  ASSERT_TRUE(at_prompt(&again, "fuzzy")) << again.seen();
  again.type(std::string(kUp) + kUp + kUp + "\r");
  EXPECT_TRUE(again.wait_for("窓の布。")) << again.unmatched();
  ASSERT_TRUE(at_prompt(&again, "fuzzy")) << again.unmatched();
  again.type(kCtrlD);
  EXPECT_EQ(again.wait_for_exit().exit_status, 0);
}

// A chain of references through a big file: each word is looked up in the
// whole file, so following the chain from W0 takes many scans of it.
constexpr int kLinks = 8000;

void write_chain(const std::string& path) {
  std::string big = sj("鎖") + "\r\n-\r\n";
  const std::string padding(1000, 'x');
  for (int i = 0; i < kLinks; ++i) {
    big += "#W" + std::to_string(i) + "\r\n" + padding + "\r\n" + sj("→") + "W" +
           std::to_string(i + 1) + "\r\n\r\n";
  }
  write_file(path, big);
}

TEST_F(Utf8PromptEndToEnd, CtrlCAbandonsTheLineOrTheLookUp) {
  write_chain(dir_.file("CHAIN.DIC"));
  TerminalSession terminal(prompt({"-j", "--no-pager", "-d", "CHAIN", "-d", "TEST"}));
  ASSERT_EQ(terminal.failure(), "");
  ASSERT_TRUE(at_prompt(&terminal, "exact, references")) << terminal.seen();
  // On a line being typed: the line is dropped.
  terminal.type("カード");
  terminal.type(kCtrlC);
  ASSERT_TRUE(at_prompt(&terminal, "exact, references")) << terminal.unmatched();
  terminal.type("\r");
  ASSERT_TRUE(at_prompt(&terminal, "exact, references")) << terminal.unmatched();
  EXPECT_EQ(terminal.unmatched().find("札。"), std::string::npos) << terminal.unmatched();
  // During the look-up: it ends, and the prompt is back.
  terminal.type("W0\r");
  // W1's entry, found by the first reference.
  ASSERT_TRUE(terminal.wait_for("→W2\r\n")) << terminal.unmatched();
  terminal.type(kCtrlC);
  EXPECT_TRUE(terminal.wait_for("navu-utf8: look-up abandoned")) << terminal.unmatched();
  ASSERT_TRUE(at_prompt(&terminal, "exact, references")) << terminal.unmatched();
  EXPECT_EQ(terminal.seen().find("→W" + std::to_string(kLinks) + "\r\n"), std::string::npos);
  // And the next word is looked up as ever.
  terminal.type("メモリ\r");
  EXPECT_TRUE(terminal.wait_for("記憶する所。")) << terminal.unmatched();
  ASSERT_TRUE(at_prompt(&terminal, "exact, references")) << terminal.unmatched();
  terminal.type(kCtrlD);
  const Outcome end = terminal.wait_for_exit();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0);
}

// Ctrl-C while a pager shows a long look-up's answer: the look-up ends, the
// pager has the end of its input and is waited for, and the exit status
// tells of the interrupt.
TEST_F(Utf8PromptEndToEnd, CtrlCEndsALookUpThatAPagerShows) {
  write_chain(dir_.file("CHAIN.DIC"));
  const std::string paged = dir_.file("paged");
  // A pager that, as less does, is not ended by Ctrl-C.
  Command command = prompt({"-j", "--color=never", "W0", "CHAIN"});
  command.environment.push_back("NAVU_PAGER=trap '' INT; cat > " + paged +
                                "; echo PAGER-DONE >> " + paged);
  TerminalSession terminal(command, 5, 80);
  ASSERT_EQ(terminal.failure(), "");
  // The pager has begun with the first entries.
  bool begun = false;
  for (int i = 0; i < 600 && !begun; ++i) {
    begun = read_file(paged).find("→W3\n") != std::string::npos;
    if (!begun) ::usleep(50 * 1000);
  }
  ASSERT_TRUE(begun) << read_file(paged);
  terminal.type(kCtrlC);
  const Outcome end = terminal.wait_for_exit();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 130);
  const std::string got = read_file(paged);
  EXPECT_TRUE(got.ends_with("PAGER-DONE\n")) << "the pager was not waited for";
  EXPECT_EQ(got.find("→W" + std::to_string(kLinks) + "\n"), std::string::npos);
}

}  // namespace
}  // namespace navu::testing
