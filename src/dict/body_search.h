// The full-text search over the body lines of one scan. It answers as
// line_contains_word does for each line, but prepares the word once: in
// plain mode it searches the read block ahead for the next occurrence and
// reuses that answer for the lines before it; in fuzzy mode it normalizes
// the word once and passes over lines that cannot hold it.
#pragma once

#include <cstdint>
#include <string_view>

#include "dict/byte_search.h"
#include "dict/settings.h"
#include "platform/text_file.h"
#include "sjis/fuzzy_search.h"

namespace navu {

// What a search ahead in the block found: the block was searched over
// [from, to) and the first place found there is `hit` (nullptr: none), valid
// while the block's bytes have not moved (`generation`).
struct SearchAhead {
  bool searched = false;
  std::uint64_t generation = 0;
  const char* from = nullptr;
  const char* to = nullptr;
  const char* hit = nullptr;
};

struct BodySearch {
  const Settings* settings = nullptr;
  std::string_view word;
  const TextFile* file = nullptr;
  SearchAhead ahead;  // plain: the word; fuzzy: the word's rarest evidence
  ByteSearch bytes;
  // Fuzzy mode.
  bool fuzzy_prepared = false;
  FuzzyWordSearch fuzzy;
};

void start_body_search(BodySearch* search, const Settings* settings, std::string_view word,
                       const TextFile* file);
void finish_body_search(BodySearch* search);

// True when `line`, the text of the piece just read from the file, holds
// the word.
bool body_line_contains_word(BodySearch* search, std::string_view line);

// Plain mode: where in `rest` (the block's bytes from some point to its
// end) the word occurs first, or nullptr.
const char* next_occurrence(BodySearch* search, std::string_view rest);

// False when no body line made of `raw` (bytes as they lie in the file's
// block, lines, line feeds and carriage returns and all; the block must
// hold no stray carriage return) can hold the word; true when one might.
bool body_bytes_may_hold_word(BodySearch* search, std::string_view raw);

}  // namespace navu
