// SPDX-License-Identifier: MIT
// The search driver: reads the options, takes the search word and the
// dictionary names from the arguments, and looks up the search word and
// then every word that the word list gains on the way.
#pragma once

#include "dict/search_context.h"
#include "platform/text_writer.h"

namespace navu {

// Runs one look-up as the program does. `option_variable` is the value of
// NAVUOPT, or nullptr when it is not set. Returns the exit status: 0 after
// every run that reaches its end, -1 when the search word cannot be stored.
// `shortcuts` chooses the reader's fast paths (tests and benchmarks).
int run_navu(int argc, const char* const* argv, const char* option_variable,
             TextWriter* out, TextWriter* err, unsigned shortcuts = kAllShortcuts);

// The index of the search word in argv: the first argument after the
// program name that does not begin with "/". Returns argc when every
// argument is an option string (or there is none).
int search_word_index(int argc, const char* const* argv);

// The value of NAVUOPT in an environment vector: the first entry whose name
// is exactly NAVUOPT, or nullptr.
const char* find_option_variable(const char* const* environment);

}  // namespace navu
