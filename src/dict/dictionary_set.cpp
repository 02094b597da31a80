// SPDX-License-Identifier: MIT
#include "dict/dictionary_set.h"

#include <climits>
#include <cstring>

#include "dict/reader.h"
#include "platform/memory.h"
#include "platform/text_file.h"

namespace navu {

const char* const kStandardDictionaries[] = {
    "WAVE", "YOGO", "INFO", "SOFT", "TECH", "ELEC", "COMM", "TRAN", "MOE", nullptr};

namespace {

constexpr std::size_t kLongestPath = PATH_MAX;

// "--- %s がみつからない ---": the dictionary was not found.
constexpr char kNotFoundTail[] = " \x82\xaa\x82\xdd\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2 ---";

struct ListSearch {
  const SearchContext* context;
  const WordNode* node;
  long count;
};

bool search_listed(void* context, std::string_view name) {
  ListSearch* search = static_cast<ListSearch*>(context);
  if (search_dictionary_file(*search->context, search->node, name) == 0) ++search->count;
  return true;
}

// Searches the dictionaries that the list file names, one per line; returns
// how many of them opened. A list file that does not open is passed over.
long search_list_file(const SearchContext& context, const WordNode* node, char* line_buffer) {
  ListSearch search{&context, node, 0};
  read_list_file(context.settings->list_file_name, line_buffer, search_listed, &search);
  return search.count;
}

}  // namespace

bool read_list_file(std::string_view list_name, char* line_buffer, ListedName visit,
                    void* context) {
  // The name is a view into the option text; it is opened from a copy on
  // the stack, so that no allocation can keep the list from being read. A
  // name too long for the system does not open anyway.
  char path[kLongestPath + 1];
  if (list_name.size() > kLongestPath) return false;
  std::memcpy(path, list_name.data(), list_name.size());
  path[list_name.size()] = '\0';
  TextFile list;
  if (!open_text_file(&list, path)) return false;

  Piece piece;
  while (read_piece(&list, line_buffer, &piece)) {
    if (!visit(context, piece.text())) break;
  }
  close_text_file(&list);
  return true;
}

std::size_t open_dictionary(TextFile* file, std::string_view name, char* path,
                            DictionaryOpener open_file) {
  const std::size_t suffix_size = sizeof(kDictionarySuffix) - 1;
  auto open = [&]() {
    return open_file != nullptr ? open_file(file, path) : open_text_file(file, path);
  };
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';
  if (open()) return name.size();
  std::memcpy(path + name.size(), kDictionarySuffix, suffix_size + 1);
  if (open()) return name.size() + suffix_size;
  return 0;
}

int search_dictionary_file(const SearchContext& context, const WordNode* node,
                           std::string_view name) {
  const std::size_t suffix_size = sizeof(kDictionarySuffix) - 1;
  char* path = static_cast<char*>(allocate(name.size() + suffix_size + 1));
  if (path == nullptr) return -1;
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';

  TextFile file;
  const std::size_t path_size = open_dictionary(&file, name, path);
  if (path_size == 0) {
    release(path);
    if ((context.settings->quiet_mask & kQuietMissing) == 0) {
      write_line(context.err, LineKind::kMessage, {"--- ", name, kNotFoundTail});
    }
    return -1;
  }
  scan_dictionary(context, node, std::string_view(path, path_size), &file);
  close_text_file(&file);
  release(path);
  return 0;
}

int search_word_in_dictionaries(const SearchContext& context, const WordNode* node,
                                const char* const* names) {
  char* line_buffer = static_cast<char*>(allocate(kLineBufferSize));
  if (line_buffer == nullptr) return -1;

  long count = 0;
  if (context.settings->has_list_file) count += search_list_file(context, node, line_buffer);
  for (const char* const* name = names; *name != nullptr; ++name) {
    if (search_dictionary_file(context, node, *name) == 0) ++count;
  }
  if (context.settings->standard_dictionaries) {
    for (const char* const* name = kStandardDictionaries; *name != nullptr; ++name) {
      if (search_dictionary_file(context, node, *name) == 0) ++count;
    }
  }
  if (count == 0) search_dictionary_file(context, node, kDefaultDictionary);

  release(line_buffer);
  return 0;
}

}  // namespace navu
