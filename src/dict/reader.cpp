// SPDX-License-Identifier: MIT
#include "dict/reader.h"

#include <cstdint>
#include <cstring>

#include "dict/format.h"
#include "dict/match.h"
#include "dict/prepared_word.h"
#include "dict/raw_traces.h"
#include "dict/shortcuts.h"
#include "platform/memory.h"

namespace navu {
namespace {

// The lines of one dictionary, each with the offset at which it began.
struct Lines {
  TextFile* file;
  char* buffer;  // kLineBufferSize bytes
  std::string_view line;
  std::int64_t start = 0;

  bool next() {
    start = tell_text_file(file);
    Piece piece;
    if (!read_piece(file, buffer, &piece)) return false;
    line = piece.text();
    return true;
  }
};

// The word, and how the scan compares it: through the prepared word and
// its fast paths, or with the plain operations alone.
struct Matcher {
  const Settings* settings;
  std::string_view word;
  bool whole_units;
  PreparedWord* prepared;  // null when the word is compared plainly
  Shortcuts* shortcuts;    // null when no fast path is taken

  bool key(std::string_view line) const {
    const std::string_view key = key_of(headword_text(line));
    if (prepared != nullptr) return key_matches(*prepared, key);
    return match_headword(*settings, word, key) == 0;
  }
  bool body_line(std::string_view line) const {
    if (prepared != nullptr) return line_matches(*prepared, line);
    return (whole_units ? line_contains_whole_word(*settings, line, word)
                        : line_contains_word(*settings, line, word)) == 0;
  }
};

bool skip_preamble(Lines* lines, Shortcuts* shortcuts) {
  for (;;) {
    if (shortcuts != nullptr) pass_preamble(shortcuts, lines->file);
    Piece piece;
    if (!read_piece(lines->file, lines->buffer, &piece)) return false;
    if (closes_preamble(std::string_view(piece.data, piece.size))) return true;
  }
}

enum class Body { kMatched, kEnded, kEndOfFile };

bool cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// The body of an entry whose headword did not match. With full text, a
// body line holding the word makes it match: the file goes back to the
// entry's start, and lines->line is its headword line again. Else
// lines->line is the line that ended the entry.
Body read_body(Lines* lines, const Matcher& matcher, std::int64_t entry_start,
               const std::atomic<bool>* cancel) {
  for (;;) {
    if (cancelled(cancel)) return Body::kEndOfFile;
    if (matcher.shortcuts != nullptr) pass_body(matcher.shortcuts, lines->file);
    if (!lines->next()) return Body::kEndOfFile;
    if (ends_entry(lines->line)) return Body::kEnded;
    if (matcher.settings->full_text && matcher.body_line(lines->line)) {
      seek_text_file(lines->file, entry_start);
      return lines->next() ? Body::kMatched : Body::kEndOfFile;
    }
  }
}

enum class Printed { kEnded, kStop };

// Hands the entry to the sink, from lines->line (its headword line) on;
// lines->line is then the line that ended it. kStop at the end of the file
// or when the sink asks to stop.
//
// Each line goes to the sink as a copy: the sink may take a while over it
// (a write that waits for its reader), and a mapped file cut meanwhile
// would show zeros where its bytes were. What the copy holds of bytes the
// file no longer had when they were copied is left out, and the file ends
// there.
Printed print_entry(const SearchContext& context, Lines* lines) {
  LineKind kind = LineKind::kHeadword;
  char copy[kLineBufferSize];
  for (;;) {
    const std::size_t size = lines->line.size();
    std::memcpy(copy, lines->line.data(), size);
    const std::size_t held = bytes_still_held(lines->file, lines->line.data(), size);
    const std::string_view line(copy, held);
    if (held < size) {
      if (held > 0) context.sink->line(kind, line);
      return Printed::kStop;
    }
    // A line the sink refuses is not printed, so its reference does not count.
    if (!context.sink->line(kind, line)) return Printed::kStop;
    if (context.settings->follow_references) collect_reference(context.words, line);
    kind = LineKind::kBody;
    if (cancelled(context.cancel) || !lines->next()) return Printed::kStop;
    if (ends_entry(lines->line)) return Printed::kEnded;
  }
}

}  // namespace

void collect_reference(WordList* words, std::string_view line) {
  std::string_view text;
  if (!reference_text(line, &text)) return;
  const std::string_view key = key_of(text);
  if (word_list_contains(words, key)) return;
  append_word(words, key);  // without memory the reference is dropped
}

int scan_dictionary(const SearchContext& context, const WordNode* node,
                    std::string_view display_name, TextFile* stream) {
  const Settings& settings = *context.settings;
  char* buffer = static_cast<char*>(allocate(kLineBufferSize));
  if (buffer == nullptr) return -1;
  Lines lines{stream, buffer, {}, 0};

  PreparedWord prepared;
  Shortcuts shortcuts;
  Matcher matcher{&settings, std::string_view(node->word, node->length), context.whole_units,
                  nullptr, nullptr};
  // The fast paths need the prepared word for their prefilters. Those over
  // raw bytes are for files read as they are.
  const unsigned fast = context.shortcuts & kShortcutMatcher ? context.shortcuts : 0;
  TextConverter* converter = text_converter(stream);
  RawTraces raw;
  if (fast != 0) {
    start_shortcuts(&shortcuts, &prepared, settings.full_text, fast);
    shortcuts.converted = converter != nullptr;
    matcher.shortcuts = &shortcuts;
  }

  // Skip the preamble.
  if (!skip_preamble(&lines, matcher.shortcuts)) {
    release(buffer);
    return -1;
  }
  if (fast != 0) {
    // The text behind the preamble is a sample of what is to be searched.
    const std::string_view sample = look_ahead(stream, kLookAheadLimit).bytes.substr(0, kLookAheadLimit);
    prepare_word(&prepared, settings, matcher.word, context.whole_units, sample);
    matcher.prepared = &prepared;
    if (converter != nullptr) {
      // The word's traces in the raw bytes, looked for as the file takes
      // them in, and the carriage returns that could hide them.
      prepare_raw_traces(&raw, settings, matcher.word, converter, sample);
      shortcuts.raw = &raw;
      if (const MarkedUnits* units = raw_traced_units(raw)) {
        shortcuts.scouted = scout_marked_units(stream, *units);
      }
      if (raw.strays_apart) track_stray_returns(stream);
    } else {
      // The traces are looked for as the file takes its bytes in.
      if (const MarkedUnits* units = traced_units(prepared)) {
        shortcuts.scouted = scout_marked_units(stream, *units);
      }
      // Joining carriage returns are looked for only where views may hold one.
      if (!prepared.joins.empty) track_stray_returns(stream);
    }
  }

  bool pending = false;  // lines.line ended the entry before, not yet looked at
  bool header_printed = false;
  for (;;) {
    // The next line, unless the one that ended the last entry is waiting.
    if (cancelled(context.cancel)) break;
    if (!pending) {
      if (matcher.shortcuts != nullptr) pass_outside_entries(matcher.shortcuts, stream);
      if (!lines.next()) break;
    }
    pending = false;
    // Only a headword line opens an entry.
    if (!is_headword_line(lines.line)) continue;
    // The entry matches through its key, or, with full text, a body line.
    const std::int64_t entry_start = lines.start;
    if (!matcher.key(lines.line)) {
      const Body body = read_body(&lines, matcher, entry_start, context.cancel);
      if (body == Body::kEndOfFile) break;
      if (body == Body::kEnded) {
        pending = true;
        continue;
      }
    }
    // Output: the header once, then the entry.
    if (!header_printed) {
      if ((settings.quiet_mask & kQuietHeader) == 0) context.sink->header(display_name);
      header_printed = true;
    }
    if (print_entry(context, &lines) == Printed::kStop) break;
    pending = true;
  }

  if (matcher.prepared != nullptr) release_word(&prepared);
  release(buffer);
  return 0;
}

}  // namespace navu
