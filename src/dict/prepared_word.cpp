// SPDX-License-Identifier: MIT
#include "dict/prepared_word.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "dict/format.h"
#include "dict/match.h"
#include "platform/byte_scan.h"
#include "platform/text_file.h"
#include "sjis/char_unit.h"
#include "sjis/fuzzy.h"
#include "sjis/normalize.h"

namespace navu {

namespace {

// The bytes a headword text can begin with when its key matches the word:
// the key begins the text, and its first unit equals the word's first one,
// or normalizes alike (fuzzy). By the facts in normalize.h a unit that
// normalizes to N is N itself, a one-byte unit, or a two-byte unit after
// 0x81 to 0x83.
void find_key_starts(const Settings& settings, std::string_view word, bool* starts) {
  if (word.empty()) {
    std::fill(starts, starts + 256, true);
    return;
  }
  if (!settings.fuzzy) {
    starts[static_cast<unsigned char>(word[0])] = true;
    return;
  }
  std::size_t at = 0;
  const CharUnit first = next_unit(word, &at);
  const CharUnit normal = normalize_unit(first);
  auto first_byte = [](CharUnit unit) { return (unit >> 8) != 0 ? unit >> 8 : unit; };
  starts[first_byte(first)] = true;
  starts[first_byte(normal)] = true;
  for (int b = 1; b < 256; ++b) {
    if (normalize_unit(static_cast<CharUnit>(b)) == normal) starts[b] = true;
  }
  for (int lead = kFirstChangedLead; lead <= kLastChangedLead; ++lead) {
    for (int trail = 1; trail < 256 && !starts[lead]; ++trail) {
      if (normalize_unit(static_cast<CharUnit>(lead << 8 | trail)) == normal) starts[lead] = true;
    }
  }
}

// Adds to the choice every unit that normalizes as `unit` does: itself, its
// normalized form, one-byte units and two-byte units after 0x81 to 0x83
// (the facts in normalize.h). False when they do not fit.
bool add_forms(CharUnit unit, UnitChoice* choice) {
  auto add = [choice](CharUnit form) {
    const bool wide = (form >> 8) != 0;
    const unsigned char lead = static_cast<unsigned char>(wide ? form >> 8 : form);
    const unsigned char trail = static_cast<unsigned char>(form & 0xFF);
    for (int k = 0; k < choice->count; ++k) {
      if (choice->first[k] == lead && choice->wide[k] == wide && (!wide || choice->second[k] == trail)) {
        return true;
      }
    }
    if (choice->count == kMaxEvidence) return false;
    choice->first[choice->count] = lead;
    choice->second[choice->count] = trail;
    choice->wide[choice->count++] = wide;
    return true;
  };
  const CharUnit normal = normalize_unit(unit);
  bool fits = add(unit) && add(normal);
  for (int b = 1; b < 256 && fits; ++b) {
    if (normalize_unit(static_cast<CharUnit>(b)) == normal) fits = add(static_cast<CharUnit>(b));
  }
  for (int lead = kFirstChangedLead; lead <= kLastChangedLead && fits; ++lead) {
    for (int trail = 1; trail < 256 && fits; ++trail) {
      const CharUnit form = static_cast<CharUnit>(lead << 8 | trail);
      if (normalize_unit(form) == normal) fits = add(form);
    }
  }
  return fits;
}

// A mark followed by the first four bytes of `after` (taken as two "units"
// of two), or by a stray carriage return among the bytes behind the mark,
// which dropped could hide them.
void mark_bytes(MarkedUnits* marked, unsigned char mark, std::string_view after) {
  marked->mark = mark;
  auto take = [after](std::size_t at, UnitChoice* choice) {
    if (at >= after.size()) return;
    choice->count = 1;
    choice->first[0] = static_cast<unsigned char>(after[at]);
    choice->wide[0] = at + 1 < after.size();
    if (choice->wide[0]) choice->second[0] = static_cast<unsigned char>(after[at + 1]);
  };
  take(0, &marked->units);
  take(2, &marked->next);
  marked->stray_returns = true;
}

void prepare_headword_trace(PreparedWord* prepared, const Settings& settings, std::string_view word) {
  if (!settings.fuzzy && !word.empty()) {
    // A matching headword text begins with the word: its "#" is followed by
    // the word's first four bytes (taken as two "units" of two), unless a
    // carriage return that is dropped stands among them.
    mark_bytes(&prepared->headword_units, static_cast<unsigned char>(kHeadwordMark), word);
    return;
  }
  if (word.empty()) return;  // every "#"
  // The first two units of a matching key normalize as the word's do.
  MarkedUnits& marked = prepared->headword_units;
  marked.mark = static_cast<unsigned char>(kHeadwordMark);
  std::size_t at = 0;
  const CharUnit first = next_unit(word, &at);
  const CharUnit second = next_unit(word, &at);
  if (!add_forms(first, &marked.units)) {
    marked.units.count = 0;  // too many to look for at once: every "#"
    return;
  }
  if (second == 0 || !add_forms(second, &marked.next)) marked.next.count = 0;
  // A carriage return dropped from among the units could hide them.
  marked.stray_returns = true;
}

// The plain word's trace in a body line: its rarest byte (of all but its
// last), and the bytes behind it, up to four, unless a stray carriage
// return stands among those. A single byte cannot be split by a carriage
// return, so no other look for them is needed. A word of one byte is looked
// for as it is.
void prepare_word_trace(PreparedWord* prepared, std::string_view word, std::string_view sample) {
  if (word.size() < 2) return;
  std::size_t count[256] = {};
  for (unsigned char b : sample) ++count[b];
  std::size_t rarest = 0;
  for (std::size_t i = 1; i + 1 < word.size(); ++i) {
    if (count[static_cast<unsigned char>(word[i])] < count[static_cast<unsigned char>(word[rarest])]) {
      rarest = i;
    }
  }
  mark_bytes(&prepared->word_units, static_cast<unsigned char>(word[rarest]),
             word.substr(rarest + 1));
  prepared->trace_rest = word.substr(rarest + 1);
}

std::atomic<int> g_headwords_by_trace{-1};

// A trace is common where its first compare lets a place through in every
// so many bytes of the sample or fewer: there, a branch on each place costs
// more than looking without one.
constexpr std::size_t kCommonTraceBytes = 1024;

// How many places of `text` the first compare of find_marked_unit lets
// through for `units`: the mark followed by a unit's first byte (every
// mark, without units).
std::size_t first_compare_hits(const MarkedUnits& units, std::string_view text) {
  if (units.units.count == 0) return static_cast<std::size_t>(std::count(text.begin(), text.end(), units.mark));
  bool first[256] = {};
  for (int k = 0; k < units.units.count; ++k) first[units.units.first[k]] = true;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    n += static_cast<unsigned char>(text[i]) == units.mark && first[static_cast<unsigned char>(text[i + 1])];
  }
  return n;
}

// The longest run of the word's units that have no spelling but their own
// (kanji, mostly): a key that matches the word fuzzily holds them as they
// are, one behind the other.
std::string_view plain_run(std::string_view word) {
  std::string_view best;
  std::size_t run = 0;
  for (std::size_t at = 0;;) {
    const CharUnit unit = next_unit(word, &at);
    if (unit == 0) break;
    UnitChoice forms;
    if (!add_forms(unit, &forms) || forms.count != 1) {
      run = at;
      continue;
    }
    if (at - run > best.size()) best = word.substr(run, at - run);
  }
  return best;
}

}  // namespace

void choose_headwords_by_trace(int choice) { g_headwords_by_trace.store(choice); }

void prepare_word(PreparedWord* prepared, const Settings& settings, std::string_view word,
                  bool whole_units, std::string_view sample) {
  *prepared = PreparedWord{};
  prepared->settings = &settings;
  prepared->word = word;
  prepared->whole_units = whole_units;
  find_key_starts(settings, word, prepared->key_starts);
  if (!settings.fuzzy && !word.empty()) prepared->bytes = prepare_byte_search(word, sample);
  if (settings.fuzzy && settings.full_text) {
    prepared->fuzzy_ready = prepare_fuzzy_word_search(&prepared->fuzzy, word, kPieceLimit, sample);
  }
  // Headword traces are for look-ups that do not search the full text.
  if (!settings.full_text) prepare_headword_trace(prepared, settings, word);
  // The word's own trace may be rarer (that of a fuzzy word's units of one
  // spelling): the places its first compare lets through, counted in the
  // sample.
  if (!settings.full_text) {
    MarkedUnits* traced = &prepared->headword_units;
    std::size_t hits = first_compare_hits(*traced, sample);
    const std::string_view own = settings.fuzzy ? plain_run(word) : word;
    if (own.size() >= 2) {
      prepare_word_trace(prepared, own, sample);
      // By the word's trace as the tests choose, or where it lets fewer
      // places through.
      const std::size_t own_hits = first_compare_hits(prepared->word_units, sample);
      const int choice = g_headwords_by_trace.load(std::memory_order_relaxed);
      prepared->headwords_by_trace = choice >= 0 ? choice > 0 : own_hits < hits;
      if (prepared->headwords_by_trace) {
        traced = &prepared->word_units;
        hits = own_hits;
      } else {
        prepared->word_units = MarkedUnits{};
      }
    }
    // A trace whose first compare lets a place of the sample through every
    // kilobyte or more (every headword begins with the unit, say) is
    // looked for without branches on where it stands.
    traced->common = traced->units.count > 0 && !sample.empty() && hits * kCommonTraceBytes >= sample.size();
    // Where the mark stands not much more often than that, a common trace
    // is looked for by the mark alone first.
    traced->marks_alone =
        traced->common && static_cast<std::size_t>(std::count(sample.begin(), sample.end(),
                                                             static_cast<char>(traced->mark))) <= 2 * hits;
  }
  prepared->has_traces =
      settings.full_text && !word.empty() &&
      (!settings.fuzzy || (prepared->fuzzy_ready && prepared->fuzzy.has_evidence));
  if (!prepared->has_traces) return;
  if (!settings.fuzzy) {
    prepare_word_trace(prepared, word, sample);
  } else {
    const Evidence& e = prepared->fuzzy.evidence;
    for (int i = 0; i < e.pair_count; ++i) prepared->joins.add(e.pair_first[i], e.pair_second[i]);
    for (int i = 0; i < e.first_count; ++i) {
      for (int j = 0; j < e.second_count; ++j) prepared->joins.add(e.firsts[i], e.seconds[j]);
    }
    // A unit pair: inside each unit, and from the first unit's last byte to
    // the second's first.
    const UnitChoice& a = e.unit_first;
    const UnitChoice& b = e.unit_second;
    for (int i = 0; i < a.count; ++i) {
      if (a.wide[i]) prepared->joins.add(a.first[i], a.second[i]);
      for (int j = 0; j < b.count; ++j) prepared->joins.add(a.wide[i] ? a.second[i] : a.first[i], b.first[j]);
    }
    for (int j = 0; j < b.count; ++j) {
      if (b.wide[j]) prepared->joins.add(b.first[j], b.second[j]);
    }
  }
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

// How many places of `raw` can be judged for a trace that takes up to
// `span` bytes from its first: those whose bytes the view shows, or all of
// them at the file's end.
std::size_t judged(std::string_view raw, bool reaches_end, std::size_t span) {
  if (reaches_end) return raw.size();
  return raw.size() < span ? 0 : raw.size() - span + 1;
}

}  // namespace

bool headword_may_match(const PreparedWord& prepared, std::string_view raw, bool reaches_end) {
  const Settings& settings = *prepared.settings;
  if (!raw.empty() && raw[0] != '\r' && !prepared.key_starts[static_cast<unsigned char>(raw[0])]) {
    // A text that ends at once has an empty key, which only the empty word
    // matches, and that one allows every start.
    return false;
  }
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

std::size_t find_headword_trace(const PreparedWord& prepared, std::string_view raw,
                                bool reaches_end, std::size_t* checked) {
  if (prepared.headword_units.units.count == 0) {
    *checked = raw.size();
    const void* mark = std::memchr(raw.data(), kHeadwordMark, raw.size());
    return mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - raw.data())
                           : raw.size();
  }
  // "#" and at most five bytes behind it.
  *checked = judged(raw, reaches_end, 6);
  return find_marked_unit(raw.data(), raw.size(), prepared.headword_units);
}

std::size_t find_trace(const PreparedWord& prepared, std::string_view raw, bool reaches_end,
                       std::size_t* checked) {
  std::size_t trace;
  // The plain word's trace, or, for fuzzy headwords, that of its units of
  // one spelling (fuzzy full text has none).
  if (prepared.word_units.units.count > 0) {
    // The word's rarest byte and the bytes behind it: at most six.
    *checked = judged(raw, reaches_end, 7);
    trace = find_marked_unit(raw.data(), raw.size(), prepared.word_units);
  } else if (!prepared.settings->fuzzy) {
    // A word of one byte.
    *checked = raw.size();
    const char* hit = find_bytes(prepared.bytes, raw);
    trace = hit != nullptr ? static_cast<std::size_t>(hit - raw.data()) : raw.size();
  } else {
    // The normalized word's evidence: one byte, two neighbouring ones, or
    // two units of up to four bytes in all.
    const bool units = prepared.fuzzy.evidence.unit_first.count > 0;
    *checked = judged(raw, reaches_end, units ? 4 : 2);
    trace = find_evidence(raw.data(), raw.size(), prepared.fuzzy.evidence);
  }
  return trace;
}

bool trace_may_hold(const PreparedWord& prepared, std::string_view raw) {
  if (!prepared.settings->full_text || prepared.settings->fuzzy || prepared.word_units.units.count == 0) {
    return true;
  }
  std::size_t at = 1;
  for (const char want : prepared.trace_rest) {
    if (want == '\r' || want == '\n') return true;  // no line holds those; the reader says so
    // Stray carriage returns are dropped; one before a line feed ends the
    // line.
    while (at < raw.size() && raw[at] == '\r') {
      if (at + 1 < raw.size() && raw[at + 1] == '\n') return false;
      ++at;
    }
    if (at >= raw.size()) return true;
    if (raw[at] != want) return false;
    ++at;
  }
  return true;
}

const MarkedUnits* traced_units(const PreparedWord& prepared) {
  if (!prepared.settings->full_text) {
    if (prepared.headwords_by_trace) return &prepared.word_units;
    return prepared.headword_units.units.count > 0 ? &prepared.headword_units : nullptr;
  }
  if (prepared.has_traces && !prepared.settings->fuzzy && prepared.word_units.units.count > 0) {
    return &prepared.word_units;
  }
  return nullptr;
}

}  // namespace navu
