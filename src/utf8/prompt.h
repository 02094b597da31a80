// SPDX-License-Identifier: MIT
// navu-utf8's prompt: when no word is given and standard input is a
// terminal, each line typed is looked up until the end of input, with
// line editing through libedit (emacs keys, ~/.editrc read), a history of
// the lines typed kept between runs (history_file.h), Tab completing a
// headword, and lines of options changing the mode (prompt_line.h), which
// the prompt names. Ctrl-C abandons the line being typed, or the look-up
// under way (interrupt.h), and brings the prompt back; Ctrl-D on an empty
// line leaves.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "utf8/command_line.h"

namespace navu {

struct Completions {
  std::vector<std::string> texts;  // UTF-8, each beginning with what was typed
  bool more = false;               // the search stopped before it had them all
};

struct PromptCalls {
  // Looks the word up in the mode and prints the answer; true when Ctrl-C
  // ended the look-up before it was done.
  std::function<bool(const std::string& word, const Utf8Options& mode)> look_up;
  // The headwords that begin with `typed`.
  std::function<Completions(const std::string& typed, const Utf8Options& mode)> complete;
};

struct PromptSetup {
  FILE* in = stdin;
  FILE* out = stdout;  // where the prompt and the line being edited are shown
  std::string history;  // the history file; empty: none kept
};

// Runs the prompt until the end of input. False, with *error saying why,
// when libedit cannot be loaded (line_editor.h): nothing was read then.
bool run_prompt(const Utf8Options& start, const PromptSetup& setup, const PromptCalls& calls,
                std::string* error);

}  // namespace navu
