// SPDX-License-Identifier: MIT
#include "cli/driver.h"

#include <cstring>

#include "cli/messages.h"
#include "cli/options.h"
#include "dict/dictionary_set.h"
#include "dict/search_context.h"
#include "dict/settings.h"
#include "dict/word_list.h"

namespace navu {

// The "=" belongs to the compared bytes, so "NAVUOPT2=Z" is passed over, while "NAVUOPT=" gives an
// empty string and not nullptr. The result points into the environment entry itself.
const char* find_option_variable(const char* const* environment) {
  constexpr char kName[] = "NAVUOPT=";
  constexpr std::size_t kNameSize = sizeof(kName) - 1;
  if (environment == nullptr) return nullptr;
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, kName, kNameSize) == 0) return *entry + kNameSize;
  }
  return nullptr;
}

int search_word_index(int argc, const char* const* argv) {
  // Only the leading run of "/" arguments counts as options: with "/Z", "word", "/A" the result is
  // 2, and "/A" is later taken as a dictionary name.
  int i = 1;
  while (i < argc && argv[i][0] == '/') ++i;
  return i < argc ? i : argc;
}

int run_navu(int argc, const char* const* argv, const char* option_variable,
             TextWriter* out, TextWriter* err, unsigned shortcuts) {
  if (argc < 2) {
    print_usage(err);
    return 0;
  }
  Settings settings;
  // The variable is parsed before the arguments so that they can override it: NAVUOPT=Z followed
  // by "/Z-" leaves fuzzy off.
  if (option_variable != nullptr) parse_option_string(&settings, option_variable);

  const int i = search_word_index(argc, argv);
  for (int option = 1; option < i; ++option) parse_option_string(&settings, argv[option] + 1);
  if (i == argc) {
    print_usage(err);
    return 0;
  }

  WordList words;
  if (!start_word_list(&words, argv[i])) {
    print_out_of_memory(err);
    return -1;
  }
  // When the search word is the last argument, this points at the terminating null, an empty list
  // of names.
  const char* const* names = argv + i + 1;  // up to argv's terminating null
  WriterSink sink(out);
  SearchContext context{&settings, &words, &sink, err};
  context.shortcuts = shortcuts;
  // Lookups may append to the list; `next` is read after each one returns.
  for (const WordNode* node = &words.head; node != nullptr; node = node->next) {
    search_word_in_dictionaries(context, node, names);
  }
  release_word_list(&words);
  return 0;
}

}  // namespace navu
