// The dictionary reader: reads one open dictionary from start to end, prints
// every entry that matches the word under a header line naming the
// dictionary, and in reference mode appends the words that printed lines
// point to ("→") to the word list.
//
// A dictionary is a free preamble closed by a line beginning with "-", then
// entries: a headword line beginning with "#", and body lines up to the next
// empty line or headword line.
#pragma once

#include <string_view>

#include "dict/search_context.h"
#include "platform/text_file.h"

namespace navu {

// Returns 0 when the end of the file was reached; -1 when the line buffer
// cannot be allocated or the file has no line closing its preamble.
int scan_dictionary(const SearchContext& context, const WordNode* node,
                    std::string_view display_name, TextFile* stream);

// In reference mode: when `line` holds "→", the key of the text behind the
// first arrow is appended to the word list unless the list holds it already.
void collect_reference(WordList* words, std::string_view line);

}  // namespace navu
