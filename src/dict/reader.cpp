#include "dict/reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dict/body_search.h"
#include "dict/key.h"
#include "dict/match.h"
#include "platform/memory.h"
#include "sjis/char_unit.h"
#include "sjis/normalize.h"

namespace navu {
namespace {

constexpr char kArrow[] = "\x81\xA8";  // "→" in Shift_JIS

bool opens_entry(std::string_view line) { return !line.empty() && line[0] == '#'; }

bool ends_entry(std::string_view line) { return line.empty() || line[0] == '#'; }

std::string_view headword_key(std::string_view headword_line) {
  std::string_view text = headword_line.substr(1);
  return text.substr(0, key_length(text));
}

// The lines of one dictionary, with the offset at which the last one began
// (kept only in full-text mode, where entries are re-read from there).
struct LineSource {
  TextFile* stream;
  char* buffer;
  bool track_offsets;
  std::int64_t line_start = 0;
  std::string_view line;

  bool next() {
    if (track_offsets) line_start = tell_text_file(stream);
    Piece piece;
    if (!read_piece(stream, buffer, &piece)) return false;
    line = piece.text();
    return true;
  }
};

// In full-text mode, with the headword line of an entry just read and not
// matching: moves on to the next headword line and returns false when the
// bytes in between (the entry's body and any lines behind it) surely hold no
// line with the word. Otherwise goes back to the body's first line and
// returns true, for the body to be searched line by line.
bool body_may_match(TextFile* stream, char* buffer, BodySearch* body) {
  const std::int64_t body_start = tell_text_file(stream);
  stream->hold_from = body_start;  // keep the body in the block to look at it
  bool more = skip_to_piece_starting_with(stream, '#', nullptr, buffer, false);
  stream->hold_from = -1;
  if (!stream->stray_carriage_return) {
    std::string_view rest = bytes_in_block(stream, body_start);
    if (rest.data() != nullptr) {
      std::size_t size = more ? static_cast<std::size_t>(tell_text_file(stream) - body_start)
                              : rest.size();
      if (!body_bytes_may_hold_word(body, rest.substr(0, size))) return false;
    }
  }
  seek_text_file(stream, body_start);
  return true;
}

// True when the headword line at the current position surely does not
// match, as its first bytes in the block show, so that it need not be read:
// a key is a prefix of the headword text, and a matching key begins with the
// word, or (fuzzy) with a unit that equals the word's first one.
bool headword_surely_differs(const Settings& settings, const TextFile* stream,
                             std::string_view word) {
  if (word.empty()) return false;
  bool text_ends = false;
  if (!settings.fuzzy) {
    std::string_view seen = peek_piece_text(stream, word.size(), &text_ends);
    if (seen != word.substr(0, seen.size())) return true;
    return text_ends && seen.size() < word.size();  // a text shorter than the word
  }
  // Only a blank among the text's first two bytes can make the key shorter
  // than the text's first unit (a homonym number, or padding cut away).
  std::string_view seen = peek_piece_text(stream, 2, &text_ends);
  if (seen.size() < 2 && !text_ends) return false;
  if (seen.empty() || seen[0] == ' ' || (seen.size() > 1 && seen[1] == ' ')) return false;
  std::size_t at = 0;
  CharUnit key_unit = next_unit(seen, &at);
  at = 0;
  CharUnit word_unit = next_unit(word, &at);
  return key_unit != word_unit && normalize_unit(key_unit) != normalize_unit(word_unit);
}

// The bytes that a headword text can begin with when its key matches the
// word: the word's first byte (plain), or the first byte of any unit equal
// to the word's first one after normalization, and a blank, behind which
// the key may be shorter than a unit (fuzzy). False when any byte can.
bool possible_key_starts(const Settings& settings, std::string_view word, bool* starts) {
  std::fill(starts, starts + 256, false);
  if (word.empty()) return false;
  if (!settings.fuzzy) {
    starts[static_cast<unsigned char>(word[0])] = true;
    return true;
  }
  std::size_t at = 0;
  const CharUnit first = next_unit(word, &at);
  const CharUnit normal = normalize_unit(first);
  starts[static_cast<unsigned char>(' ')] = true;
  // A unit equal to the first one is that unit, or one that normalizes to
  // the same: its own normalized form (normalizing twice changes nothing),
  // a one-byte unit, or a two-byte unit after 0x81 to 0x83, the only ones
  // that normalization changes.
  starts[first >> 8 != 0 ? first >> 8 : first] = true;
  starts[normal >> 8 != 0 ? normal >> 8 : normal] = true;
  for (int b = 1; b < 256; ++b) {
    if (normalize_unit(static_cast<CharUnit>(b)) == normal) starts[b] = true;
  }
  for (int lead = 0x81; lead <= 0x83; ++lead) {
    for (int trail = 1; trail < 256 && !starts[lead]; ++trail) {
      if (normalize_unit(static_cast<CharUnit>(lead << 8 | trail)) == normal) starts[lead] = true;
    }
  }
  return true;
}

enum class BodyResult { kMatched, kEnded, kEndOfFile };

// Searches the body of the entry whose headword line began at entry_start,
// line by line. On a match goes back and reads the headword line again into
// lines->line; when the entry ends without one, lines->line holds the line
// that ended it.
BodyResult search_body(LineSource* lines, BodySearch* body, std::int64_t entry_start,
                       bool whole_units) {
  for (;;) {
    if (!lines->next()) return BodyResult::kEndOfFile;
    if (ends_entry(lines->line)) return BodyResult::kEnded;
    if (body_line_contains_word(body, lines->line) &&
        (!whole_units || line_contains_whole_word(*body->settings, lines->line, body->word) == 0)) {
      seek_text_file(lines->stream, entry_start);
      return lines->next() ? BodyResult::kMatched : BodyResult::kEndOfFile;
    }
  }
}

bool skip_preamble(TextFile* stream, char* buffer) {
  Piece piece;
  while (read_piece(stream, buffer, &piece)) {
    if (piece.size > 0 && piece.data[0] == '-') return true;
  }
  return false;
}

}  // namespace

void collect_reference(WordList* words, std::string_view line) {
  const void* arrow = ::memmem(line.data(), line.size(), kArrow, 2);
  if (arrow == nullptr) return;
  std::string_view text = line.substr(static_cast<const char*>(arrow) - line.data() + 2);
  std::string_view key = text.substr(0, key_length(text));
  if (word_list_contains(words, key)) return;
  append_word(words, key);  // without memory the reference is dropped
}

int scan_dictionary(const SearchContext& context, const WordNode* node,
                    std::string_view display_name, TextFile* stream) {
  const Settings& settings = *context.settings;
  char* buffer = static_cast<char*>(allocate(kLineBufferSize));
  if (buffer == nullptr) return -1;
  if (!skip_preamble(stream, buffer)) {
    release(buffer);
    return -1;
  }

  const std::string_view word(node->word, node->length);
  LineSource lines{stream, buffer, settings.full_text, 0, {}};
  BodySearch body;
  if (settings.full_text) {
    start_body_search(&body, &settings, word, stream);
    watch_carriage_returns(stream);
  }
  // The skip to the next headword line can pass over the lines whose text
  // surely does not begin as a matching key would: without full text always,
  // with it before the word's next occurrence (plain mode).
  bool key_starts[256];
  const bool know_starts = possible_key_starts(settings, word, key_starts);
  const bool* seconds = know_starts && !settings.full_text ? key_starts : nullptr;
  const bool bounded_skips = know_starts && settings.full_text && !settings.fuzzy;
  bool pending = false;  // lines.line ended the previous entry, not yet looked at
  bool header_printed = false;

  for (;;) {
    std::int64_t entry_start;
    bool matched;
    if (pending) {
      pending = false;
      if (!opens_entry(lines.line)) continue;
      entry_start = lines.line_start;
      matched = match_headword(settings, word, headword_key(lines.line)) == 0;
    } else {
      // Outside an entry only headword lines matter: pass over the rest. In
      // plain full-text mode, the entries before the word's next occurrence
      // can only match through their headwords: pass over those whose
      // headword lines do not begin with the word's first byte.
      if (bounded_skips && !stream->stray_carriage_return) {
        std::string_view rest = bytes_in_block(stream, tell_text_file(stream));
        const char* hit = next_occurrence(&body, rest);
        std::int64_t limit = tell_text_file(stream) +
                             static_cast<std::int64_t>(hit != nullptr ? hit - rest.data() : rest.size());
        skip_within_block(stream, '#', key_starts, limit);
      }
      bool found = skip_to_piece_starting_with(stream, '#', seconds, buffer, false);
      while (found && !settings.full_text && headword_surely_differs(settings, stream, word)) {
        found = skip_to_piece_starting_with(stream, '#', seconds, buffer, true);
      }
      if (!found) break;
      entry_start = tell_text_file(stream);
      if (settings.full_text && headword_surely_differs(settings, stream, word)) {
        // Only the body can make this entry match: the headword line need
        // not be read.
        if (!skip_piece(stream, buffer)) break;
        matched = false;
      } else {
        if (!lines.next()) break;
        matched = match_headword(settings, word, headword_key(lines.line)) == 0;
      }
    }

    if (!matched) {
      // Without full text a body line cannot make the entry match; with
      // it, it does not when the body surely does not hold the word.
      if (!settings.full_text || !body_may_match(stream, buffer, &body)) continue;
      BodyResult result = search_body(&lines, &body, entry_start, context.whole_units);
      if (result == BodyResult::kEndOfFile) break;
      if (result == BodyResult::kEnded) {
        pending = true;
        continue;
      }
    }

    if (!header_printed) {
      if ((settings.quiet_mask & kQuietHeader) == 0) {
        context.sink->header(display_name);
      }
      header_printed = true;
    }
    // Print the entry: the headword line in lines.line, then its body.
    LineKind kind = LineKind::kHeadword;
    bool more = true;
    for (;;) {
      if (settings.follow_references) collect_reference(context.words, lines.line);
      if (!context.sink->line(kind, lines.line)) {
        more = false;
        break;
      }
      kind = LineKind::kBody;
      if (!lines.next()) {
        more = false;
        break;
      }
      if (ends_entry(lines.line)) {
        pending = true;
        break;
      }
    }
    if (!more) break;
  }

  if (settings.full_text) finish_body_search(&body);
  release(buffer);
  return 0;
}

}  // namespace navu
