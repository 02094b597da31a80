// SPDX-License-Identifier: MIT
// Splitting a DICT command line into its words. A word is a run of atoms,
// double-quoted strings, single-quoted strings and backslash-escaped
// characters with no blank or tab between them ("ab"'c'\d is one word,
// abcd); blanks and tabs separate words. Inside quotes and outside, a
// backslash takes the character after it literally.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace navu::dictd {

// Returns false, leaving *words unspecified, when a quote is left open or
// the line ends in a backslash.
bool tokenize(std::string_view line, std::vector<std::string>* words);

// The first blank-or-tab-separated run of the line, as written, and the
// text after the blanks and tabs behind it (for CLIENT, whose text is
// taken as it is).
std::string_view first_atom(std::string_view line);
std::string_view text_after_first_atom(std::string_view line);

// ASCII letters in lower case; other bytes unchanged.
std::string lower_ascii(std::string_view text);

}  // namespace navu::dictd
