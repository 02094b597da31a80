// SPDX-License-Identifier: MIT
// The dictionary set for one word: the dictionaries named in the list file,
// then those named on the command line, then (on request) the nine standard
// ones, and the default dictionary when none of these could be opened. Each
// is opened by its name, or else by its name with ".DIC", and handed to the
// reader.
#pragma once

#include <cstddef>
#include <string_view>

#include "dict/search_context.h"
#include "platform/text_file.h"

namespace navu {

// The nine standard dictionaries, in their order; the first is also the
// default dictionary.
extern const char* const kStandardDictionaries[];
constexpr char kDefaultDictionary[] = "WAVE";
constexpr char kDictionarySuffix[] = ".DIC";

// Looks the node's word up in every dictionary of the set. `names` is the
// null-terminated vector of names from the command line. Returns -1 when
// its line buffer cannot be allocated (nothing is searched then), else 0.
int search_word_in_dictionaries(const SearchContext& context, const WordNode* node,
                                const char* const* names);

// Opens the dictionary called `name`: the file of that name, or else the
// one with ".DIC" appended. `path` needs room for name.size() + 5 bytes and
// receives the NUL-terminated name of the file that opened. Returns its
// length, or 0 when neither opened. `open_file` opens them (nullptr:
// open_text_file); front ends that read other encodings give their own.
using DictionaryOpener = bool (*)(TextFile* file, const char* path);
std::size_t open_dictionary(TextFile* file, std::string_view name, char* path,
                            DictionaryOpener open_file = nullptr);

// Calls visit(context, name) for every dictionary name in the list file
// `list_name`, one per line, in order, until visit returns false.
// `line_buffer` has kLineBufferSize bytes. Returns false when the list file
// does not open.
using ListedName = bool (*)(void* context, std::string_view name);
bool read_list_file(std::string_view list_name, char* line_buffer, ListedName visit,
                    void* context);

// Opens one dictionary and has it read. Returns 0 when it opened, -1 when
// not (reporting it unless the quiet mask says otherwise).
int search_dictionary_file(const SearchContext& context, const WordNode* node,
                           std::string_view name);

}  // namespace navu
