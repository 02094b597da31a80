#include "dict/prepared_word.h"

#include <algorithm>

#include "dict/match.h"
#include "platform/byte_scan.h"
#include "platform/text_file.h"
#include "sjis/char_unit.h"
#include "sjis/fuzzy.h"
#include "sjis/normalize.h"

namespace navu {

void prepare_word(PreparedWord* prepared, const Settings& settings, std::string_view word,
                  bool whole_units, std::string_view sample) {
  *prepared = PreparedWord{};
  prepared->settings = &settings;
  prepared->word = word;
  prepared->whole_units = whole_units;
  if (!settings.fuzzy && !word.empty()) prepared->bytes = prepare_byte_search(word, sample);
  if (settings.fuzzy && settings.full_text) {
    prepared->fuzzy_ready = prepare_fuzzy_word_search(&prepared->fuzzy, word, kPieceLimit, sample);
  }
  prepared->has_traces =
      settings.full_text && !word.empty() &&
      (!settings.fuzzy || (prepared->fuzzy_ready && prepared->fuzzy.has_evidence));
}

void release_word(PreparedWord* prepared) {
  if (prepared->fuzzy_ready) release_fuzzy_word_search(&prepared->fuzzy);
  prepared->fuzzy_ready = false;
}

bool key_matches(const PreparedWord& prepared, std::string_view key) {
  return match_headword(*prepared.settings, prepared.word, key) == 0;
}

bool line_matches(const PreparedWord& prepared, std::string_view line) {
  const Settings& settings = *prepared.settings;
  bool found;
  if (!settings.fuzzy) {
    found = prepared.word.empty() ? !line.empty() : find_bytes(prepared.bytes, line) != nullptr;
  } else if (prepared.fuzzy_ready) {
    found = fuzzy_search_line(&prepared.fuzzy, line);
  } else {
    return (prepared.whole_units ? line_contains_whole_word(settings, line, prepared.word)
                                 : line_contains_word(settings, line, prepared.word)) == 0;
  }
  // A whole-unit match is a match first.
  if (found && prepared.whole_units) {
    found = line_contains_whole_word(settings, line, prepared.word) == 0;
  }
  return found;
}

namespace {

// The first bytes of a headword text as the raw bytes show them, at most
// `limit`: up to its end (a line feed, a carriage return right before one,
// a NUL, the end of its piece) or of the bytes. False when a carriage
// return inside it makes the bytes unlike the text.
bool visible_text(std::string_view raw, bool reaches_end, std::size_t limit,
                  std::string_view* text, bool* complete) {
  // The text of a headword line's first piece, behind its "#".
  const std::size_t piece_text = kPieceLimit - 1;
  const std::size_t n = std::min({raw.size(), limit, piece_text});
  for (std::size_t i = 0; i < n; ++i) {
    const char c = raw[i];
    if (c == '\n' || c == '\0') {
      *text = raw.substr(0, i);
      *complete = true;
      return true;
    }
    if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') {
        *text = raw.substr(0, i);
        *complete = true;
        return true;
      }
      return false;
    }
  }
  *text = raw.substr(0, n);
  *complete = n == piece_text || (n == raw.size() && reaches_end);
  return true;
}

bool plain_headword_may_match(std::string_view word, bool prefix, std::string_view text,
                              bool complete) {
  if (text.size() < word.size()) {
    return !complete && word.starts_with(text);
  }
  if (!text.starts_with(word)) return false;
  if (prefix) return true;
  // An exact key ends where the word does: at the text's end or before a
  // blank, the one byte that ends a key early.
  if (text.size() > word.size()) return text[word.size()] == ' ';
  return true;
}

// Compares the word with the key unit for unit, as far as the text shows
// the key. The key's units are the text's, but where the key is cut before
// a blank a lead byte in front of that blank becomes a unit of its own.
bool fuzzy_headword_may_match(std::string_view word, std::string_view text, bool complete) {
  std::size_t word_at = 0;
  std::size_t text_at = 0;
  for (;;) {
    const CharUnit a = next_unit(word, &word_at);
    if (a == 0) return true;
    if (text_at >= text.size()) return !complete;  // the key ends before the word
    if (text_at + 1 >= text.size() && !complete) return true;  // the unit is not known whole
    const CharUnit b = next_unit(text, &text_at);
    if ((b >> 8) != 0 && is_sjis_lead(static_cast<unsigned char>(b >> 8)) && (b & 0xFF) == ' ') {
      return true;
    }
    if (a != b && normalize_unit(a) != normalize_unit(b)) return false;
  }
}

}  // namespace

bool headword_may_match(const PreparedWord& prepared, std::string_view raw, bool reaches_end) {
  const Settings& settings = *prepared.settings;
  std::string_view text;
  bool complete = false;
  // A key holding the word's units takes at most two bytes for each byte of
  // the word; one more shows what follows.
  if (!visible_text(raw, reaches_end, 2 * prepared.word.size() + 2, &text, &complete)) return true;
  if (!settings.fuzzy) {
    return plain_headword_may_match(prepared.word, settings.prefix_match, text, complete);
  }
  return fuzzy_headword_may_match(prepared.word, text, complete);
}

std::size_t find_trace(const PreparedWord& prepared, std::string_view raw, bool reaches_end,
                       std::size_t* checked) {
  if (!prepared.settings->fuzzy) {
    // The word's bytes themselves.
    const std::size_t tail = prepared.word.size() - 1;
    *checked = reaches_end || raw.size() < tail ? raw.size() : raw.size() - tail;
    const char* hit = find_bytes(prepared.bytes, raw);
    return hit != nullptr ? static_cast<std::size_t>(hit - raw.data()) : raw.size();
  }
  // The normalized word's evidence: one byte or two neighbouring ones.
  *checked = reaches_end || raw.empty() ? raw.size() : raw.size() - 1;
  return find_evidence(raw.data(), raw.size(), prepared.fuzzy.evidence);
}

}  // namespace navu
