// SPDX-License-Identifier: MIT
// navu-utf8's run: the command line read, the dictionaries found on the
// dictionary path, the search word looked up in them (and the words the
// printed entries refer to, with references on), the entries printed in
// UTF-8 or as JSON, and an exit status a script can go by. With no word,
// each line of standard input is a word, or, on a terminal, each line typed
// at a prompt (prompt.h). A word that finds nothing brings the nearest
// headwords as suggestions; on a terminal, a long answer goes through a
// pager (pager.h).
#pragma once

#include <cstdio>
#include <string>

#include "platform/text_writer.h"
#include "shared/dictionary_path.h"
#include "utf8/pager.h"

namespace navu {

constexpr char kUtf8ProgramName[] = "navu-utf8";

constexpr int kExitFound = 0;     // an entry was printed (or listed, or help)
constexpr int kExitNotFound = 1;  // nothing was
constexpr int kExitTrouble = 2;   // a bad option or word, a dictionary or list
                                  // file that could not be read, no dictionary
constexpr int kExitInterrupted = 130;  // Ctrl-C ended a look-up (as SIGINT would)

struct Utf8Environment {
  const char* option_variable = nullptr;  // NAVUOPT; nullptr when unset
  const char* no_color = nullptr;         // NO_COLOR; nullptr when unset
  bool output_is_terminal = false;
  int output_fd = 1;                  // the terminal a pager's output goes to
  const char* navu_pager = nullptr;   // NAVU_PAGER, PAGER; nullptr when unset
  const char* pager = nullptr;
  const char* lines = nullptr;        // LINES and COLUMNS, for the screen's size
  const char* columns = nullptr;      // where the terminal does not tell it
  FILE* input = stdin;                // the words, when none is given
  bool input_is_terminal = false;
  std::string history_file;           // the prompt's; empty: none kept
  PathEnvironment path;
};

// Runs navu-utf8 on the arguments. Returns the exit status.
int run_navu_utf8(int argc, const char* const* argv, const Utf8Environment& environment,
                  TextWriter* out, TextWriter* err);

}  // namespace navu
