#include "dict/body_search.h"

#include <cstring>

#include "dict/match.h"

namespace navu {

void start_body_search(BodySearch* search, const Settings* settings, std::string_view word,
                       const TextFile* file) {
  search->settings = settings;
  search->word = word;
  search->file = file;
  search->ahead = SearchAhead{};
  search->fuzzy_prepared = false;
  const std::string_view sample = bytes_in_block(file, -1);
  if (!word.empty() && !settings->fuzzy) search->bytes = prepare_byte_search(word, sample);
  if (settings->full_text && settings->fuzzy) {
    // Without memory for it, every line is searched on its own instead.
    search->fuzzy_prepared = prepare_fuzzy_word_search(&search->fuzzy, word, kPieceLimit, sample);
  }
}

void finish_body_search(BodySearch* search) {
  if (search->fuzzy_prepared) release_fuzzy_word_search(&search->fuzzy);
  search->fuzzy_prepared = false;
}

namespace {

bool in_block(const TextFile* file, const char* p) {
  return p >= file->block + file->valid && p <= file->block + file->end;
}

// The first place at or after the start of `range` (which lies in the
// block) that `find` finds, searching the block ahead once and reusing the
// answer for every range before that place. nullptr when there is none in
// the block; a place behind the range means none in the range.
template <typename Find>
const char* search_ahead(SearchAhead* ahead, const TextFile* file, std::string_view range,
                         Find find) {
  const char* range_end = range.data() + range.size();
  bool reusable = ahead->searched && ahead->generation == file->generation &&
                  ahead->from <= range.data() &&
                  (ahead->hit != nullptr ? ahead->hit >= range.data() : range_end <= ahead->to);
  if (!reusable) {
    const char* to = file->block + file->end;
    ahead->hit = find(std::string_view(range.data(), static_cast<std::size_t>(to - range.data())));
    ahead->from = range.data();
    ahead->to = to;
    ahead->generation = file->generation;
    ahead->searched = true;
  }
  return ahead->hit;
}

// True when the word's first occurrence from the start of `range` on ends
// inside the range; any later one would end later still.
bool occurs_in(BodySearch* search, std::string_view range) {
  const char* hit = search_ahead(&search->ahead, search->file, range, [search](std::string_view rest) {
    return find_bytes(search->bytes, rest);
  });
  return hit != nullptr && hit + search->word.size() <= range.data() + range.size();
}

// False when the range surely holds no trace of the word's rarest byte.
bool evidence_in(BodySearch* search, std::string_view range) {
  const Evidence& evidence = search->fuzzy.evidence;
  const char* hit = search_ahead(&search->ahead, search->file, range, [&evidence](std::string_view rest) {
    std::size_t at = find_evidence(rest.data(), rest.size(), evidence);
    return at == rest.size() ? nullptr : rest.data() + at;
  });
  return hit != nullptr && hit < range.data() + range.size();
}

}  // namespace

const char* next_occurrence(BodySearch* search, std::string_view rest) {
  return search_ahead(&search->ahead, search->file, rest, [search](std::string_view bytes) {
    return find_bytes(search->bytes, bytes);
  });
}

namespace {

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
  if (!search->fuzzy_prepared) return true;
  // Where a trace of the word is found, the lines are looked at one by one
  // anyway, each through the same filter.
  if (search->fuzzy.has_evidence) return !raw.empty() && evidence_in(search, raw);
  return fuzzy_bytes_may_hold_word(&search->fuzzy, raw);
}

}  // namespace navu
