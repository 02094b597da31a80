// SPDX-License-Identifier: MIT
// What a line typed at the prompt means. A line is a word to look up,
// unless it begins with "/" or "-": then its blank-separated parts are
// options, read as on the command line, that change the search options
// from then on (a word behind them is looked up at once); "/X-" switches
// an old-form letter off again, and "/" alone goes back to the options the
// run began with. Only the search options may change there: what is
// searched and how the output looks stay as the command line set them.
#pragma once

#include <string>
#include <string_view>

#include "utf8/command_line.h"

namespace navu {

struct PromptLine {
  enum class Kind {
    kNothing,  // an empty line
    kWord,     // look `word` up
    kOptions,  // the options changed
    kHelp,     // show what may be typed
    kMistake,  // `error` says what is wrong; nothing changed
  };
  Kind kind = Kind::kNothing;
  std::string word;
  std::string error;
};

// Reads a typed line (without its line feed); options change *mode, whose
// first form is `start`.
PromptLine read_prompt_line(std::string_view line, const Utf8Options& start, Utf8Options* mode);

// The search options in a few words, for the prompt: "exact", "fuzzy
// prefix, full text", ...
std::string mode_name(const Utf8Options& mode);

// What may be typed at the prompt, lines ending in "\n".
std::string prompt_help_text();

}  // namespace navu
