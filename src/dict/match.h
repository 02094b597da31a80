// SPDX-License-Identifier: MIT
// The reader's two matching operations: a headword key against the search
// word, and the search word inside a body line. Each has a plain, byte-wise
// form and a fuzzy form; the settings choose.
#pragma once

#include <string_view>

#include "dict/settings.h"

namespace navu {

// 0 when the key matches the word: equal, or beginning with the word under
// prefix_match; compared byte for byte, or by normalized units when fuzzy.
int match_headword(const Settings& settings, std::string_view word, std::string_view key);

// 0 when the word occurs in the line, -1 when not. An empty word occurs in
// every non-empty line and in no empty one.
int line_contains_word(const Settings& settings, std::string_view line, std::string_view word);

// As line_contains_word, but only an occurrence that begins and ends on
// character-unit boundaries of the line counts (of the normalized line, in
// fuzzy mode, whose units each come from one unit of the line).
int line_contains_whole_word(const Settings& settings, std::string_view line,
                             std::string_view word);

// The plain forms.
int plain_match_headword(std::string_view word, std::string_view key, bool prefix_match);
int plain_line_contains_word(std::string_view line, std::string_view word);

}  // namespace navu
