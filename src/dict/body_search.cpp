#include "dict/body_search.h"

#include <cstring>

#include "dict/match.h"

namespace navu {

void start_body_search(BodySearch* search, const Settings* settings, std::string_view word,
                       const TextFile* file) {
  search->settings = settings;
  search->word = word;
  search->file = file;
  search->searched = false;
  search->fuzzy_prepared = false;
  if (settings->full_text && settings->fuzzy) {
    // Without memory for it, every line is searched on its own instead.
    search->fuzzy_prepared = prepare_fuzzy_word_search(&search->fuzzy, word, kPieceLimit);
  }
}

void finish_body_search(BodySearch* search) {
  if (search->fuzzy_prepared) release_fuzzy_word_search(&search->fuzzy);
  search->fuzzy_prepared = false;
}

namespace {

bool in_block(const TextFile* file, const char* p) {
  return p >= file->block && p <= file->block + file->end;
}

bool plain_search(BodySearch* search, std::string_view line) {
  const std::string_view word = search->word;
  const TextFile* file = search->file;
  if (word.empty() || line.size() < word.size() || !in_block(file, line.data())) {
    return plain_line_contains_word(line, word) == 0;
  }
  const char* line_end = line.data() + line.size();
  bool reusable = search->searched && search->generation == file->generation &&
                  search->from <= line.data() &&
                  (search->hit != nullptr ? search->hit >= line.data() : line_end <= search->to);
  if (!reusable) {
    const char* to = file->block + file->end;
    search->hit = static_cast<const char*>(
        ::memmem(line.data(), static_cast<std::size_t>(to - line.data()), word.data(), word.size()));
    search->from = line.data();
    search->to = to;
    search->generation = file->generation;
    search->searched = true;
  }
  // The first occurrence from the line's start on is in the line only when
  // it ends there too; any later one would end later still.
  return search->hit != nullptr && search->hit + word.size() <= line_end;
}

}  // namespace

bool body_line_contains_word(BodySearch* search, std::string_view line) {
  if (!search->settings->fuzzy) return plain_search(search, line);
  if (search->fuzzy_prepared) return fuzzy_search_line(&search->fuzzy, line);
  return line_contains_word(*search->settings, line, search->word) == 0;
}

}  // namespace navu
