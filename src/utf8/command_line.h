// SPDX-License-Identifier: MIT
// navu-utf8's command line: the options in both forms, read into plain
// settings. The usual forms ("-z", "--fuzzy", ...) are read by
// getopt_long and may stand anywhere; the old forms keep their meaning: a
// NAVUOPT value first, then "/" option strings before the search word. The
// first other argument is the search word (the first one behind "--" when
// "--" comes first), and the rest are dictionary names, "/" or not. With
// no word, the words come from standard input (a prompt on a terminal).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dict/settings.h"
#include "utf8/detect_encoding.h"

namespace navu {

enum class ColorChoice { kAuto, kAlways, kNever };

struct Utf8Options {
  Settings settings;  // the list file's name points into argv
  bool has_word = false;
  std::string word;                // UTF-8, as given
  std::vector<std::string> names;  // "-d" names and the arguments behind the word, in order
  bool list_dictionaries = false;  // with it, every argument is a dictionary name
  bool json = false;
  ColorChoice color = ColorChoice::kAuto;
  std::optional<TextEncoding> encoding;  // --encoding: every dictionary's; else told by its bytes
  bool count = false;             // the number of entries per dictionary, not the entries
  std::size_t max_count = 0;      // most entries per dictionary and word; 0: no limit
  std::vector<std::string> path;  // --path folders, ahead of NAVUPATH's, in order
  bool only_path = false;         // no folders on the path but those and NAVUPATH's
  bool suggest = true;            // nearest headwords when nothing is found
  bool pager = true;              // long output on a terminal through a pager
};

enum class Utf8Command { kSearch, kList, kHelp, kVersion, kError };

// Reads argv (argv[0] is the program; the strings must outlive *options)
// and the NAVUOPT value (nullptr when unset) on top of *options as given.
// Help and version win wherever they stand; otherwise the first mistake is
// kError, with *error saying what it is in one line.
Utf8Command parse_utf8_command_line(int argc, const char* const* argv, const char* option_variable,
                                    Utf8Options* options, std::string* error);

// The usage text of --help, lines ending in "\n".
std::string utf8_usage_text();

}  // namespace navu
