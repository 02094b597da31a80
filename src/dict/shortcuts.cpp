// SPDX-License-Identifier: MIT
#include "dict/shortcuts.h"

#include <algorithm>

#include "dict/format.h"
#include "dict/place_memory.h"
#include "dict/raw_shortcuts.h"
#include "platform/byte_scan.h"
#include "platform/check.h"
#include "platform/piece_finder.h"

namespace navu {
namespace {

constexpr std::size_t kNone = PieceFinder::kNone;

// Enough bytes to pass over many pieces at once; a look that finds too
// few reads on.
RawView view_ahead(TextFile* file) { return look_ahead(file, 4 * kPieceLimit); }

// The first place at or after `from` in the view where a trace of the word
// begins (a headword trace without full text, unless headwords go by the
// word's trace), or, with full text, where dropping carriage returns could
// make one; kNone when the view shows none.
std::size_t next_trace(Shortcuts* s, const RawView& view, std::size_t from) {
  const PreparedWord& word = *s->word;
  const bool own = s->full_text || word.headwords_by_trace;
  auto search = [&](std::string_view raw, std::size_t* checked) {
    return own ? find_trace(word, raw, view.reaches_end, checked)
               : find_headword_trace(word, raw, view.reaches_end, checked);
  };
  std::size_t trace = next_place(&s->traces, view, from, s->scouted, search);
  // A plain word's trace let through by a stray carriage return, where the
  // bytes behind it surely do not go on as the word: on to the next.
  while (s->full_text && trace != kNone && !trace_may_hold(word, view.bytes.substr(trace))) {
    trace = next_place(&s->traces, view, trace + 1, s->scouted, search);
  }
  // A headword trace tells of carriage returns itself; without a stray
  // carriage return in view no bytes are joined.
  if (!s->full_text || word.joins.empty || !view.stray_returns) return trace;
  const std::size_t join = next_place(&s->joins, view, from, false, [&](std::string_view raw, std::size_t* checked) {
    return find_joining_carriage_returns(raw.data(), raw.size(), view.reaches_end, word.joins, checked);
  });
  return std::min(trace, join);
}

// Full text without traces to go by: every headword line may open an entry
// that matches.
void pass_to_headword(TextFile* file) {
  const RawView view = view_ahead(file);
  PieceFinder pieces(view);
  const std::size_t start = pieces.next_starting_with(kHeadwordMark, 0, view.bytes.size());
  skip_ahead(file, start != kNone ? start : pieces.last_start());
}

// Without full text: on to the next headword line whose key may match, as
// its trace shows.
void pass_to_candidate_headword(Shortcuts* s, TextFile* file) {
  const RawView view = view_ahead(file);
  PieceFinder pieces(view);
  std::size_t from = 0;
  for (;;) {
    const std::size_t trace = next_trace(s, view, from);
    if (trace == kNone) break;
    std::size_t start;
    std::size_t mark = trace;  // the headword line's "#"
    if (s->word->headwords_by_trace) {
      // By the word's own trace: a matching key's headword line holds the
      // word in its first piece, so the last headword line that begins at
      // or before the trace (and after the last trace, whose headword line
      // was looked at already) may be one. A headword line that begins
      // before the view was read before.
      start = pieces.last_starting_with(kHeadwordMark, from, trace + 1);
      if (start != kNone) mark = start + piece_text_start(view.bytes.substr(start));
    } else if (view.bytes[trace] != kHeadwordMark) {
      // A carriage return that joins bytes: let the plain loop read on.
      skip_ahead(file, pieces.piece_holding(trace));
      return;
    } else {
      start = pieces.piece_beginning_at(trace);
    }
    if (start != kNone &&
        headword_may_match(*s->word, view.bytes.substr(mark + 1), view.reaches_end)) {
      skip_ahead(file, start);
      return;
    }
    from = trace + 1;
  }
  skip_ahead(file, pieces.last_start());
}

}  // namespace

void start_shortcuts(Shortcuts* shortcuts, const PreparedWord* word, bool full_text,
                     unsigned taken) {
  *shortcuts = Shortcuts{};
  shortcuts->word = word;
  shortcuts->full_text = full_text;
  shortcuts->taken = taken;
}

void pass_preamble(Shortcuts* s, TextFile* file) {
  if (s->converted) {
    pass_raw_preamble(s, file);
    return;
  }
  if ((s->taken & kShortcutPreamble) == 0) return;
  const RawView view = view_ahead(file);
  PieceFinder pieces(view);
  const std::size_t start = pieces.next_starting_with(kPreambleEnd, 0, view.bytes.size());
  skip_ahead(file, start != kNone ? start : pieces.last_start());
}

void pass_outside_entries(Shortcuts* s, TextFile* file) {
  if (s->converted) {
    pass_raw_outside_entries(s, file);
    return;
  }
  if ((s->taken & kShortcutOutside) == 0) return;
  if (!s->full_text) {
    pass_to_candidate_headword(s, file);
    return;
  }
  if (!s->word->has_traces) {
    pass_to_headword(file);
    return;
  }
  // Full text: an entry can match only where a trace of the word lies, in
  // its headword line or its body. Stop at the last headword line at or
  // before the next trace; a trace with no headword line in front of it
  // lies outside every entry.
  const RawView view = view_ahead(file);
  const std::size_t size = view.bytes.size();
  PieceFinder pieces(view);
  std::size_t from = 0;
  for (;;) {
    const std::size_t trace = next_trace(s, view, from);
    const std::size_t headword =
        pieces.last_starting_with(kHeadwordMark, from, trace == kNone ? size : trace + 1);
    if (headword != kNone) {
      skip_ahead(file, headword);
      return;
    }
    if (trace == kNone) {
      skip_ahead(file, pieces.last_start());
      return;
    }
    from = trace + 1;
  }
}

void pass_body(Shortcuts* s, TextFile* file) {
  if (s->converted) {
    pass_raw_body(s, file);
    return;
  }
  if ((s->taken & kShortcutBody) == 0) return;
  if (!s->full_text) {
    pass_to_candidate_headword(s, file);
    return;
  }
  if (!s->word->has_traces) return;  // any body line may hold the word
  const RawView view = view_ahead(file);
  const std::size_t size = view.bytes.size();
  PieceFinder pieces(view);
  const std::size_t trace = next_trace(s, view, 0);
  // No line before the trace holds the word: the last headword line at or
  // before it is where an entry may match next.
  const std::size_t headword =
      pieces.last_starting_with(kHeadwordMark, 0, trace == kNone ? size : trace + 1);
  if (headword != kNone) {
    skip_ahead(file, headword);
    return;
  }
  // A stretch without line feeds whose pieces all have text holds no piece
  // that ends the entry (an empty one): on to the piece that holds the
  // trace.
  if (!pieces.line_feed_before(trace == kNone ? size : trace)) {
    const std::size_t to = trace == kNone ? pieces.last_start() : pieces.piece_holding(trace);
    if (!pieces.empty_piece_before(to)) {
      skip_ahead(file, to);
      return;
    }
  }
  // Else walk the body's lines up to the one that ends the entry, the one
  // that holds the trace, or the view's end.
  std::size_t start = 0;
  for (;;) {
    const int first = pieces.first_text_byte(start);
    if (first < 0 || first == '\n' || first == '\0') break;
    const std::size_t next = pieces.next_start(start);
    if (next == kNone || (trace != kNone && next > trace)) break;
    start = next;
  }
  skip_ahead(file, start);
}

}  // namespace navu
