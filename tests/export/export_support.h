// SPDX-License-Identifier: MIT
// What the end-to-end tests of navu-export share: the dictionaries they
// export (the sample, the hazard dictionaries, random ones, a UTF-8 one),
// what navu-utf8 prints for every entry of a dictionary, and the articles,
// keys and readings that follow from it: the independent account that
// every reader's answers are held against.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "process.h"

namespace navu::testing {

struct Fixture {
  std::string name;   // for traces
  std::string file;   // its file name, upper case, ending in .DIC
  std::string bytes;  // its contents
  int links = -1;     // the links its export makes; -1: not counted
};

// The sample, the hazard dictionaries, `random_count` random ones and
// UTF-8 ones with characters CP932 has not, one with a line whose piece
// end cuts such a character.
std::vector<Fixture> export_fixtures(int random_count);

// A dictionary of `entries` random entries: keys in ASCII (letters of
// both cases), kana, kanji and signs, homonyms near and far apart,
// readings in both layouts, references to keys and to nothing, long lines,
// line ends of every kind.
std::string random_dictionary(unsigned seed, int entries);

struct Expected {
  std::vector<std::string> keys;  // in the order of their first entries
  // Each key's article: the lines navu-utf8 prints for its entries.
  std::map<std::string, std::vector<std::string>> articles;
  // Each reading and the keys whose entries have it.
  std::map<std::string, std::vector<std::string>> readings;
};

// What navu-utf8 prints for every entry of the dictionary `file` in
// `directory`, grouped by key.
Expected expected_articles(const std::string& directory, const std::string& file);

// The reading of a headword line (UTF-8, "#" included): bracketed kana at
// its end, behind a blank, before blanks or a homonym number.
std::string reading_of(const std::string& headword);

// The longest prefix of a UTF-8 word shorter than 256 bytes that ends on a
// character boundary.
std::string stardict_word(const std::string& word);

// Runs navu-export in `directory` with an empty environment (and `env`).
Outcome run_export(const std::string& directory, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {});

// The lines of `text`, split at line feeds (a final one ends the last).
std::vector<std::string> split_lines(const std::string& text);

// The names in a folder, sorted; "." and ".." left out.
std::vector<std::string> names_in(const std::string& folder);

}  // namespace navu::testing
