// SPDX-License-Identifier: MIT
#include "dict/raw_shortcuts.h"

#include <cstring>

#include "dict/format.h"
#include "dict/place_memory.h"
#include "platform/byte_scan.h"
#include "platform/piece_finder.h"

namespace navu {
namespace {

constexpr std::size_t kNone = PieceFinder::kNone;

// As much as a view holds: each pass ends with a line read and converted,
// so the fewer passes the better.
RawView view_ahead(TextFile* file) { return look_ahead(file, kLookAheadLimit); }

// The start of the line that holds bytes[at]: behind the last line feed
// before it, or 0, the view's start (which may lie inside a line).
std::size_t line_start_holding(std::string_view bytes, std::size_t at) {
  const void* feed = at == 0 ? nullptr : ::memrchr(bytes.data(), '\n', at);
  return feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - bytes.data()) + 1
                         : 0;
}

// Whether the line that begins at bytes[start], behind a line feed, settles
// which entry the lines behind it belong to: a headword line opens one, an
// empty line (its text ends at once) ends one.
bool settles(std::string_view bytes, std::size_t start) {
  std::size_t i = start;
  while (i < bytes.size() && bytes[i] == '\r') ++i;
  if (i == bytes.size()) return false;
  return bytes[i] == kHeadwordMark || bytes[i] == '\n' || bytes[i] == '\0';
}

// The last line start in (0, upto] whose line settles the entry, or kNone.
// Lines that begin at or before `known` were looked at before and settle
// nothing.
std::size_t last_settling_line(std::string_view bytes, std::size_t upto, std::size_t known) {
  std::size_t end = std::min(upto, bytes.size());  // line feeds before it
  while (end > known) {
    const void* feed = ::memrchr(bytes.data() + known, '\n', end - known);
    if (feed == nullptr) return kNone;
    const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes.data()) + 1;
    if (start <= upto && settles(bytes, start)) return start;
    end = start - 1;
  }
  return kNone;
}

// Where, in the view, the next place lies that the lines before cannot be
// passed over to: a trace that holds (raw_trace_holds), or a carriage
// return that no line feed follows, which dropped could hide one. kNone
// when the view shows none; *judged then receives how far the view is
// known to hold none.
std::size_t next_place_in_view(Shortcuts* s, const RawView& view, std::size_t* judged) {
  const RawTraces& traces = *s->raw;
  auto search = [&](std::string_view raw, std::size_t* checked) {
    return find_raw_trace(traces, raw, view.reaches_end, checked);
  };
  std::size_t from = 0;
  std::size_t trace = kNone;
  for (;;) {
    trace = next_place(&s->traces, view, from, s->scouted, search);
    if (trace == kNone || raw_trace_holds(traces, view.bytes, trace, view.reaches_end)) break;
    from = trace + 1;
  }
  std::size_t follow = kNone;
  if (traces.follows) {
    auto search_follow = [&](std::string_view raw, std::size_t* checked) {
      return find_raw_follow(traces, raw, view.reaches_end, checked);
    };
    for (std::size_t from_follow = 0;;) {
      follow = next_place(&s->follows, view, from_follow, false, search_follow);
      if (follow == kNone || raw_follow_holds(traces, view.bytes, follow, view.reaches_end)) break;
      from_follow = follow + 1;
    }
  }
  std::size_t stray = kNone;
  const bool strays = traces.strays_apart && view.stray_returns;
  if (strays) {
    stray = next_place(&s->joins, view, 0, false, [](std::string_view raw, std::size_t* checked) {
      *checked = raw.size();
      return find_stray_carriage_return(raw.data(), raw.size());
    });
  }
  const std::size_t place = std::min({trace, follow, stray});
  if (place == kNone) {
    // Proven free of all: up to where the looks for them judged.
    std::int64_t upto = view.offset + static_cast<std::int64_t>(view.bytes.size());
    upto = std::min(upto, s->traces.to);
    if (traces.follows) upto = std::min(upto, s->follows.to);
    if (strays) upto = std::min(upto, s->joins.to);
    *judged = upto > view.offset ? static_cast<std::size_t>(upto - view.offset) : 0;
  }
  return place;
}

// Outside an entry or in the body of one that has not matched: on to the
// line start that the next place allows.
void pass_raw(Shortcuts* s, TextFile* file) {
  if (s->raw == nullptr || !s->raw->usable) return;
  const RawView view = view_ahead(file);
  std::size_t judged = 0;
  const std::size_t place = next_place_in_view(s, view, &judged);
  const std::size_t upto = place != kNone ? place : judged;
  if (!s->full_text) {
    // Only a key can match: on to the line that holds the place.
    skip_ahead(file, line_start_holding(view.bytes, upto));
    return;
  }
  // The line that holds the place belongs to the entry that the last line
  // before it that settles one tells. A long body holds none of those, and
  // is looked through once: what a look found none in is remembered (as
  // file offsets, `to` the last line start looked at).
  Shortcuts::Known& none = s->settling;
  std::size_t known = 0;
  if (none.from >= 0 && none.from <= view.offset && view.offset <= none.to) {
    known = static_cast<std::size_t>(none.to - view.offset);
  } else {
    none.from = view.offset;
    none.to = view.offset;
  }
  const std::size_t settled = last_settling_line(view.bytes, upto, known);
  if (settled != kNone) {
    skip_ahead(file, settled);
    return;
  }
  none.to = std::max(none.to, view.offset + static_cast<std::int64_t>(std::min(upto, view.bytes.size())));
}

}  // namespace

void pass_raw_preamble(Shortcuts* s, TextFile* file) {
  if ((s->taken & kShortcutPreamble) == 0) return;
  const RawView view = view_ahead(file);
  const std::string_view bytes = view.bytes;
  // A piece that begins with "-" lies in a line that holds one.
  const void* dash = std::memchr(bytes.data(), kPreambleEnd, bytes.size());
  const std::size_t upto =
      dash != nullptr ? static_cast<std::size_t>(static_cast<const char*>(dash) - bytes.data()) : bytes.size();
  skip_ahead(file, line_start_holding(bytes, upto));
}

void pass_raw_outside_entries(Shortcuts* s, TextFile* file) {
  if ((s->taken & kShortcutOutside) != 0) pass_raw(s, file);
}

void pass_raw_body(Shortcuts* s, TextFile* file) {
  if ((s->taken & kShortcutBody) != 0) pass_raw(s, file);
}

}  // namespace navu
