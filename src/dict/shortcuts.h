// SPDX-License-Identifier: MIT
// The reader's fast paths: ways to pass over pieces that cannot change what
// a scan prints, without reading them. Each moves the file's position
// forward to a piece start, over pieces that the plain reading loop would
// have read and passed over in the same state, and never over one that it
// would have acted on: a fast path may stop at a piece that turns out not
// to matter, and never passes one that does. A scan with the fast paths
// switched off reads every piece, and prints the same.
//
// They see the file through look_ahead() and a PieceFinder, and the word
// through its prefilters. A view and its finder live for one call; what
// is kept across calls, and so across views, is Shortcuts::Known alone,
// in file offsets.
#pragma once

#include <cstdint>

#include "dict/prepared_word.h"
#include "dict/search_context.h"
#include "platform/text_file.h"

namespace navu {

struct RawTraces;

struct Shortcuts {
  const PreparedWord* word = nullptr;
  bool full_text = false;
  unsigned taken = 0;  // kShortcut* bits of the fast paths to take
  // The file scouts for the traces' units (scout_marked_units): what views
  // tell of them is used before any look of one's own.
  bool scouted = false;
  // What one look has proven of the places where a trace of the word
  // begins, or where carriage returns join a pair of bytes (told by the
  // byte before their run), as file offsets. The look may have been made
  // in an earlier view than the one at hand.
  // - from <= to, and no place lies in [from, to): every place there was
  //   judged, and a place whose bytes ran past the view it was looked for
  //   in was not judged, so `to` never lies past such a place.
  // - When found, a place lies at `to`, whole in the view it was found in.
  // - A look is checked against the view at hand before use: that view may
  //   end sooner (after going back to an entry the block no longer holds),
  //   and a `to` at or past its end only tells that the view shows none.
  // (from = -1: no look yet.)
  struct Known {
    std::int64_t from = -1;
    std::int64_t to = -1;
    bool found = false;
  };
  Known traces;
  Known joins;  // of a converted file: where carriage returns that no line feed follows stand
  Known settling;  // of a converted file: where no line settles an entry (raw_shortcuts.cpp)
  Known follows;   // of a converted file: where a match across characters may lie (raw_traces.h)
  // A file read through a converter: the passes below hand over to those
  // of raw_shortcuts.h, which go by the word's traces in the raw bytes.
  bool converted = false;
  const RawTraces* raw = nullptr;
};

void start_shortcuts(Shortcuts* shortcuts, const PreparedWord* word, bool full_text,
                     unsigned taken);

// In the preamble: passes over pieces that do not begin with "-".
void pass_preamble(Shortcuts* shortcuts, TextFile* file);

// Outside an entry: passes over pieces up to one that may be the headword
// line of an entry that matches.
void pass_outside_entries(Shortcuts* shortcuts, TextFile* file);

// In the body of an entry that has not matched: passes over lines that
// surely do not hold the word (all of them without full text), on to a
// headword line that may begin an entry that matches, or to the line that
// ends the entry or may hold the word.
void pass_body(Shortcuts* shortcuts, TextFile* file);

}  // namespace navu
