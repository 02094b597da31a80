// SPDX-License-Identifier: MIT
#include "dict/shortcuts.h"

#include <algorithm>

#include "dict/format.h"
#include "platform/byte_scan.h"
#include "platform/check.h"
#include "platform/piece_finder.h"

namespace navu {
namespace {

constexpr std::size_t kNone = PieceFinder::kNone;

// Enough bytes to pass over many pieces at once; a look that finds too
// few reads on.
RawView view_ahead(TextFile* file) { return look_ahead(file, 4 * kPieceLimit); }

// What the file's scout tells of the view from `start` on: the index of
// the first place it found there (*found), or up to which it found none;
// `start` when it tells nothing there. A place is taken only where the view
// shows the bytes that judged it, as a look in the view would.
std::size_t scouted(const RawView& view, std::size_t start, bool* found) {
  *found = false;
  const std::int64_t at = view.offset + static_cast<std::int64_t>(start);
  const std::int64_t end = view.offset + static_cast<std::int64_t>(view.bytes.size());
  if (at < view.scouted_from || at >= view.scouted_to) return start;
  const std::int64_t* places_end = view.scouted_places + view.scouted_count;
  const std::int64_t* place = std::lower_bound(view.scouted_places, places_end, at);
  std::int64_t upto = std::min(view.scouted_to, end);
  if (place != places_end && *place < upto) {
    upto = *place;
    *found = view.reaches_end || *place + static_cast<std::int64_t>(kScoutReach) <= end;
  }
  return static_cast<std::size_t>(upto - view.offset);
}

// The first place of one kind at or after `from` in the view, or kNone when
// the view shows none; `search(raw, &checked)` finds the first in raw and
// tells how far it judged raw (see Shortcuts::Known). Reuses what an earlier
// look found, in this view or another, once it is checked against this one,
// and, with `scout`, what the file's scout found.
template <typename Search>
std::size_t next_place(Shortcuts::Known* known, const RawView& view, std::size_t from,
                       bool scout, Search search) {
  const std::int64_t at = view.offset + static_cast<std::int64_t>(from);
  const std::int64_t end = view.offset + static_cast<std::int64_t>(view.bytes.size());
  NAVU_CHECK(from <= view.bytes.size());
  NAVU_CHECK(known->from <= known->to);
  std::size_t start = from;
  if (known->from >= 0 && known->from <= at && at <= known->to) {
    // None lies in [at, known->to): when that reaches the view's end (the
    // view may be shorter than the one the look was made in), this view
    // shows none.
    if (known->to >= end) return kNone;
    if (known->found) return static_cast<std::size_t>(known->to - view.offset);
    start = static_cast<std::size_t>(known->to - view.offset);  // look on from there
  } else {
    known->from = at;
  }
  if (scout) {
    bool found = false;
    start = scouted(view, start, &found);
    if (found) {
      known->found = true;
      known->to = view.offset + static_cast<std::int64_t>(start);
      return start;
    }
  }
  const std::string_view raw = view.bytes.substr(start);
  std::size_t checked = 0;
  const std::size_t place = search(raw, &checked);
  NAVU_CHECK(place <= raw.size() && checked <= raw.size());
  // What is proven: none in [start, place), and none in [start, checked).
  // A place found among bytes not yet judged is used, but not remembered:
  // one before it may yet turn out a place once more bytes are shown.
  known->found = place < checked;
  known->to = view.offset + static_cast<std::int64_t>(start + std::min(place, checked));
  NAVU_CHECK(known->to <= end && (!known->found || known->to < end));
  return place < raw.size() ? start + place : kNone;
}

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
  if ((s->taken & kShortcutPreamble) == 0) return;
  const RawView view = view_ahead(file);
  PieceFinder pieces(view);
  const std::size_t start = pieces.next_starting_with(kPreambleEnd, 0, view.bytes.size());
  skip_ahead(file, start != kNone ? start : pieces.last_start());
}

void pass_outside_entries(Shortcuts* s, TextFile* file) {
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
