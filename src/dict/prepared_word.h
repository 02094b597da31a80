// SPDX-License-Identifier: MIT
// The search word, prepared once for one scan: the reader's two matching
// operations for it, and the prefilters that its fast paths use, as a
// matcher supplies a prefilter.
//
// key_matches and line_matches answer exactly as match_headword and
// line_contains_word do (line_contains_whole_word with whole_units). The
// prefilters are one-sided: they may let through a headword or a place
// that turns out no match, and never hold back one that is.
#pragma once

#include <cstddef>
#include <string_view>

#include "dict/byte_search.h"
#include "dict/settings.h"
#include "platform/byte_scan.h"
#include "sjis/fuzzy_search.h"

namespace navu {

struct PreparedWord {
  const Settings* settings = nullptr;
  std::string_view word;
  bool whole_units = false;
  ByteSearch bytes;            // plain mode, a word that is not empty
  bool fuzzy_ready = false;    // fuzzy full text: the normalized word and its evidence
  FuzzyWordSearch fuzzy;
  // The bytes that the headword text of a matching key can begin with (all
  // of them for the empty word).
  bool key_starts[256] = {};
  // What the headword line of a matching key shows behind its "#": the
  // word's first byte (plain), or units that normalize as the word's first
  // one or two (fuzzy), or a carriage return that, dropped, may hide them;
  // no units: any "#".
  MarkedUnits headword_units;
  // Full text: find_trace() tells places that may hold the word from
  // places that cannot. Not so for the empty word, which every non-empty
  // line holds, nor for a fuzzy word without evidence to look for.
  bool has_traces = false;
  // Plain full text: the word's trace, its rarest byte and what follows.
  // So too for look-ups of headwords (headwords_by_trace) where such a
  // trace lets fewer places of the sample through than the headword trace
  // (a kana word's first byte follows many a "#"): of the plain word, or
  // of a fuzzy word's longest run of units that have no other spelling
  // (kanji, mostly). A matching key's headword line holds those bytes as
  // they are in its first piece, so headword lines are looked for by them.
  MarkedUnits word_units;
  bool headwords_by_trace = false;
  // The bytes of the word (or run) behind its trace's first byte.
  std::string_view trace_rest;
  // Fuzzy full text: pairs of bytes that, joined by dropping carriage
  // returns between them, could make a trace that the raw bytes do not
  // show: neighbouring bytes of the word's evidence.
  BytePairs joins;
};

// Tests: 1 makes look-ups of headwords go by the word's trace wherever
// they can, 0 never, -1 (the default) as the sample says.
void choose_headwords_by_trace(int choice);

// `sample` is text like the text to be searched, to pick rare bytes from.
// Without memory for the fuzzy preparation, lines are searched one by one
// as line_contains_word does.
void prepare_word(PreparedWord* prepared, const Settings& settings, std::string_view word,
                  bool whole_units, std::string_view sample);
void release_word(PreparedWord* prepared);

bool key_matches(const PreparedWord& prepared, std::string_view key);
bool line_matches(const PreparedWord& prepared, std::string_view line);

// Prefilters over raw bytes: a file's bytes as they are, carriage returns
// included.

// False when a headword line whose bytes behind its "#" begin with `raw`
// surely has a key that does not match. `reaches_end`: the file ends where
// `raw` does.
bool headword_may_match(const PreparedWord& prepared, std::string_view raw, bool reaches_end);

// Where in `raw` the headword line of a key that may match may begin: the
// first "#" that could be one's; no headword line with a matching key
// begins before it. Returns raw.size() when there is none; *checked as for
// find_trace below.
std::size_t find_headword_trace(const PreparedWord& prepared, std::string_view raw,
                                bool reaches_end, std::size_t* checked);

// Where in `raw` a line holding the word may lie: the first place at which
// a trace of the word begins, so that no line lying wholly before it holds
// the word (a headword line whose key matches is such a line too), unless
// dropping carriage returns joins a pair of `joins` before it. Only with
// has_traces. Returns raw.size() when there is none; *checked tells up to
// where places were looked at (one further on may still begin a trace that
// runs past the end).
std::size_t find_trace(const PreparedWord& prepared, std::string_view raw, bool reaches_end,
                       std::size_t* checked);

// False where the plain word's trace at raw[0] (as find_trace finds it with
// full text) surely does not go on as the word: where the bytes behind it,
// stray carriage returns dropped, differ from the word's before a line
// ends. A trace lets a stray carriage return among its bytes through, since
// dropped it may hide them; this looks behind it. True for other words, and
// where `raw` ends first (the file's end may yet show more returns).
bool trace_may_hold(const PreparedWord& prepared, std::string_view raw);

// The units whose places (as find_marked_unit finds them) are the traces
// that find_headword_trace (without full text) or find_trace (with it)
// tells, or null where those look for something else.
const MarkedUnits* traced_units(const PreparedWord& prepared);

}  // namespace navu
