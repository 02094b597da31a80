#include "dict/shortcuts.h"

#include "dict/format.h"
#include "platform/byte_scan.h"
#include "platform/piece_finder.h"

namespace navu {
namespace {

constexpr std::size_t kNone = PieceFinder::kNone;

RawView view_ahead(TextFile* file) { return look_ahead(file, kLookAheadLimit); }

// The first place at or after `from` in the view where a trace of the word
// begins, or where a carriage return joins the bytes around it (which can
// make a trace that the raw bytes do not show); kNone when the view shows
// none. Reuses what an earlier look found.
std::size_t next_trace(Shortcuts* s, const RawView& view, std::size_t from) {
  const std::int64_t at = view.offset + static_cast<std::int64_t>(from);
  std::size_t start = from;
  if (s->clean_from >= 0 && s->clean_from <= at && at <= s->clean_to) {
    if (s->trace_found) return static_cast<std::size_t>(s->clean_to - view.offset);
    start = static_cast<std::size_t>(s->clean_to - view.offset);  // look on from there
  } else {
    s->clean_from = at;
  }
  const std::string_view raw = view.bytes.substr(start);
  std::size_t stray = find_stray_carriage_return(raw.data(), raw.size());
  std::size_t known = raw.size();  // places before this were looked at
  if (stray + 1 == raw.size() && !view.reaches_end) {
    // A carriage return in the last byte may yet be followed by a line feed.
    stray = raw.size();
    known = raw.size() - 1;
  }
  std::size_t checked = 0;
  const std::size_t trace = find_trace(*s->word, raw.substr(0, stray),
                                       view.reaches_end && stray == raw.size(), &checked);
  std::size_t found = kNone;
  if (trace < stray) {
    found = trace;
  } else if (stray < raw.size()) {
    found = stray;  // the line holding it may hold the word once it is dropped
  } else {
    known = std::min(known, checked);
  }
  s->trace_found = found != kNone;
  s->clean_to = view.offset + static_cast<std::int64_t>(start + (found != kNone ? found : known));
  return found != kNone ? start + found : kNone;
}

// Without traces to go by: the next piece that may be the headword line of
// a matching entry. With full text and no traces, every headword line may.
void pass_to_candidate_headword(Shortcuts* s, TextFile* file) {
  const RawView view = view_ahead(file);
  PieceFinder pieces(view);
  std::size_t from = 0;
  for (;;) {
    const std::size_t start = pieces.next_starting_with(kHeadwordMark, from, view.bytes.size());
    if (start == kNone) break;
    const std::size_t mark = start + piece_text_start(view.bytes.substr(start));
    if (s->full_text ||
        headword_may_match(*s->word, view.bytes.substr(mark + 1), view.reaches_end)) {
      skip_ahead(file, start);
      return;
    }
    from = mark + 1;
  }
  skip_ahead(file, pieces.last_start());
}

}  // namespace

void start_shortcuts(Shortcuts* shortcuts, const PreparedWord* word, bool full_text) {
  *shortcuts = Shortcuts{};
  shortcuts->word = word;
  shortcuts->full_text = full_text;
}

void pass_preamble(Shortcuts*, TextFile* file) {
  const RawView view = view_ahead(file);
  PieceFinder pieces(view);
  const std::size_t start = pieces.next_starting_with(kPreambleEnd, 0, view.bytes.size());
  skip_ahead(file, start != kNone ? start : pieces.last_start());
}

void pass_outside_entries(Shortcuts* s, TextFile* file) {
  if (!s->full_text || !s->word->has_traces) {
    pass_to_candidate_headword(s, file);
    return;
  }
  // Full text: an entry can match only where a trace of the word lies, in
  // its headword line or its body. Stop at the last headword line at or
  // before the next trace; a trace with no headword line in front of it
  // lies outside every entry.
  const RawView view = view_ahead(file);
  const std::size_t size = view.bytes.size();
  PieceFinder pieces(view);
  std::size_t last_headword = kNone;
  std::size_t from = 0;
  std::size_t trace = next_trace(s, view, 0);
  for (;;) {
    const std::size_t limit = trace == kNone ? size : trace + 1;
    const std::size_t start = pieces.next_starting_with(kHeadwordMark, from, limit);
    if (start != kNone) {
      last_headword = start;
      from = start + piece_text_start(view.bytes.substr(start)) + 1;
      continue;
    }
    if (trace == kNone) {
      skip_ahead(file, last_headword != kNone ? last_headword : pieces.last_start());
      return;
    }
    if (last_headword != kNone) {
      skip_ahead(file, last_headword);
      return;
    }
    from = trace + 1;
    trace = next_trace(s, view, trace + 1);
  }
}

void pass_body(Shortcuts* s, TextFile* file) {
  if (!s->full_text) {
    pass_to_candidate_headword(s, file);
    return;
  }
  if (!s->word->has_traces) return;  // any body line may hold the word
  const RawView view = view_ahead(file);
  const std::size_t size = view.bytes.size();
  PieceFinder pieces(view);
  const std::size_t trace = next_trace(s, view, 0);
  // A headword line at or before the trace ends the entry, and no line
  // before it holds the word.
  const std::size_t headword =
      pieces.next_starting_with(kHeadwordMark, 0, trace == kNone ? size : trace + 1);
  if (headword != kNone) {
    skip_ahead(file, headword);
    return;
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
