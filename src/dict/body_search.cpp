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
  if (!word.empty()) {
    search->bytes = prepare_byte_search(word, std::string_view(file->block, file->end));
  }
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

// True when the word's first occurrence at or after the start of `range`
// (which lies in the block) ends inside the range. The block is searched
// ahead once, and the answer reused for every range before the occurrence.
bool occurs_in(BodySearch* search, std::string_view range) {
  const TextFile* file = search->file;
  const char* range_end = range.data() + range.size();
  bool reusable = search->searched && search->generation == file->generation &&
                  search->from <= range.data() &&
                  (search->hit != nullptr ? search->hit >= range.data() : range_end <= search->to);
  if (!reusable) {
    const char* to = file->block + file->end;
    search->hit = find_bytes(search->bytes,
                             std::string_view(range.data(), static_cast<std::size_t>(to - range.data())));
    search->from = range.data();
    search->to = to;
    search->generation = file->generation;
    search->searched = true;
  }
  // Any later occurrence would end later still.
  return search->hit != nullptr && search->hit + search->word.size() <= range_end;
}

bool plain_search(BodySearch* search, std::string_view line) {
  const std::string_view word = search->word;
  if (word.empty() || line.size() < word.size() || !in_block(search->file, line.data())) {
    return plain_line_contains_word(line, word) == 0;
  }
  return occurs_in(search, line);
}

}  // namespace

bool body_line_contains_word(BodySearch* search, std::string_view line) {
  if (!search->settings->fuzzy) return plain_search(search, line);
  if (search->fuzzy_prepared) return fuzzy_search_line(&search->fuzzy, line);
  return line_contains_word(*search->settings, line, search->word) == 0;
}

bool body_bytes_may_hold_word(BodySearch* search, std::string_view raw) {
  if (!search->settings->fuzzy) {
    if (search->word.empty()) return !raw.empty();
    return occurs_in(search, raw);
  }
  if (search->fuzzy_prepared) return fuzzy_bytes_may_hold_word(&search->fuzzy, raw);
  return true;
}

}  // namespace navu
