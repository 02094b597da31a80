// SPDX-License-Identifier: MIT
// The dictionary reader: reads one open dictionary from start to end, hands
// every entry that matches the word to the sink under one header, and in
// reference mode appends the words that those entries point to ("→") to the
// word list.
//
// The reading itself is one plain loop over the file's pieces (format.h
// says what a line means); the fast paths of shortcuts.h may move the file
// on in between, and with SearchContext::shortcuts off they do not, which
// gives the same result.
#pragma once

#include <string_view>

#include "dict/search_context.h"
#include "platform/text_file.h"

namespace navu {

// Returns 0 when the end of the file was reached (or the sink asked to
// stop); -1 when the line buffer cannot be allocated or the file has no
// line closing its preamble.
int scan_dictionary(const SearchContext& context, const WordNode* node,
                    std::string_view display_name, TextFile* stream);

// In reference mode: when `line` holds "→", the key of the text behind the
// first arrow is appended to the word list unless the list holds it already.
void collect_reference(WordList* words, std::string_view line);

}  // namespace navu
