// SPDX-License-Identifier: MIT
// What the fast paths remember of their looks for places (Shortcuts::Known,
// in file offsets), and what the file's scout found, so that a look made in
// one view is not made again in the next: next_place() answers from those
// where it can and looks on from where they end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dict/shortcuts.h"
#include "platform/check.h"
#include "platform/piece_finder.h"
#include "platform/text_file.h"

namespace navu {

// What the file's scout tells of the view from `start` on: the index of
// the first place it found there (*found), or up to which it found none;
// `start` when it tells nothing there. A place is taken only where the view
// shows the bytes that judged it, as a look in the view would.
inline std::size_t scouted(const RawView& view, std::size_t start, bool* found) {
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

// The first place of one kind at or after `from` in the view, or
// PieceFinder::kNone when the view shows none; `search(raw, &checked)` finds
// the first in raw and tells how far it judged raw (see Shortcuts::Known).
// Reuses what an earlier look found, in this view or another, once it is
// checked against this one, and, with `scout`, what the file's scout found.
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
    if (known->to >= end) return PieceFinder::kNone;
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
  return place < raw.size() ? start + place : PieceFinder::kNone;
}

}  // namespace navu
