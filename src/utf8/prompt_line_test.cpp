// SPDX-License-Identifier: MIT
#include "utf8/prompt_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navu {
namespace {

// Each row types its lines in order against one set of options, then checks the last result and
// the options left behind.
TEST(PromptLine, WordsAndOptionLines) {
  Utf8Options start;
  // Starting from a non-default option lets the "/" row tell a return to `start` ("fuzzy") from a
  // plain clearing ("exact").
  start.settings.fuzzy = true;  // as if the run began with -z
  const struct {
    std::vector<std::string> typed;  // one after another
    // Results of earlier lines are not checked themselves; they show only through `mode`.
    PromptLine::Kind last;
    std::string word;  // of the last line
    std::string mode;  // after them all
  } cases[] = {
      {{""}, PromptLine::Kind::kNothing, "", "fuzzy"},
      {{"  カード  "}, PromptLine::Kind::kWord, "カード", "fuzzy"},
      {{"-a"}, PromptLine::Kind::kOptions, "", "fuzzy prefix"},
      {{"-at", "-j"}, PromptLine::Kind::kOptions, "", "fuzzy prefix, full text, references"},
      {{"/Z-"}, PromptLine::Kind::kOptions, "", "exact"},
      {{"/Z-A"}, PromptLine::Kind::kOptions, "", "prefix"},
      {{"-t", "/"}, PromptLine::Kind::kOptions, "", "fuzzy"},
      {{"-c -m 3"}, PromptLine::Kind::kOptions, "", "fuzzy, count, at most 3"},
      {{"-a CP"}, PromptLine::Kind::kWord, "CP", "fuzzy prefix"},
      {{"-- -Z"}, PromptLine::Kind::kWord, "-Z", "fuzzy"},
      {{"-h"}, PromptLine::Kind::kHelp, "", "fuzzy"},
      // Mistakes change nothing.
      {{"-a", "-y"}, PromptLine::Kind::kMistake, "", "fuzzy prefix"},
      {{"-d WAVE"}, PromptLine::Kind::kMistake, "", "fuzzy"},
      {{"-t CPU WAVE"}, PromptLine::Kind::kMistake, "", "fuzzy"},
      {{"/9"}, PromptLine::Kind::kMistake, "", "fuzzy"},
      {{"--json"}, PromptLine::Kind::kMistake, "", "fuzzy"},
      {{"-m"}, PromptLine::Kind::kMistake, "", "fuzzy"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row keeps options from leaking between rows, while lines within a row
    // build on each other: "-at" then "-j" gives all three additions.
    Utf8Options mode = start;
    PromptLine read;
    for (const std::string& line : c.typed) read = read_prompt_line(line, start, &mode);
    const std::string trace = ::testing::PrintToString(c.typed);
    EXPECT_EQ(read.kind, c.last) << trace << ": " << read.error;
    EXPECT_EQ(read.word, c.word) << trace;
    // For "-a" then "-y" this must still be "fuzzy prefix": the mistake neither applies nor undoes
    // the earlier line.
    EXPECT_EQ(mode_name(mode), c.mode) << trace;
    // An error text must be there exactly when the kind is kMistake.
    EXPECT_EQ(read.error.empty(), c.last != PromptLine::Kind::kMistake) << trace;
  }
}

}  // namespace
}  // namespace navu
