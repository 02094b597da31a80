// SPDX-License-Identifier: MIT
// The search word in the raw bytes of a file read through a converter
// (platform/text_converter.h): traces that every match leaves in those
// bytes, so that the fast paths of raw_shortcuts.h can pass over stretches
// without one and leave them unconverted. One-sided, as the prefilters of
// prepared_word.h are: a place may hold no match, and a stretch without one
// holds none.
//
// How a match shows in the raw bytes. The converted text is the converted
// forms (images) of the raw characters one behind the other, and a raw
// form of an image is any raw character that converts to it.
// - A key begins behind its "#" on a character's start, so a key that
//   matches holds, behind the "#", a raw form of each of the word's
//   characters (fuzzily: of a unit that normalizes as each of the word's
//   units does). The headword trace is the "#" and the first bytes of
//   those forms; a place is checked on over the rest as far as it is seen.
// - Full text compares bytes wherever they stand (and a whole unit of a
//   piece that begins inside a two-byte character may begin on its second
//   byte): a match begins on a character's start or on the second byte of
//   a two-byte image, so the characters wholly inside it are those of the
//   word's bytes from the first on, or from the second on, and a line that
//   holds it holds a raw form of each, one behind the other. The trace is
//   a run of them, chosen for rarity, for each of the two ways (one run
//   for both where they share it): the strings below.
// Carriage returns that the reader drops can hide a trace: those that no
// line feed follows are passed over between a trace's bytes, and a place
// is a trace whose first bytes such a return splits too; where the trace is
// a pair of bytes that one could split, the fast paths take any line with
// one as a place (strays_apart).
// Fuzzy full text has no traces here: a piece that begins inside a
// two-byte image reads as units that no raw character holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dict/settings.h"
#include "platform/byte_scan.h"
#include "platform/text_converter.h"

namespace navu {

struct RawTraces {
  // False: no trace can be told (the empty word, fuzzy full text, a word
  // whose characters the converter cannot tell); every line is read.
  bool usable = false;
  bool full_text = false;

  // Headword look-ups: the raw forms of each character (unit) of the word,
  // as far as they can be told; a key must end where the word does (an
  // exact look-up whose word fits a piece).
  std::vector<std::vector<std::string>> key_forms;
  bool key_ends = false;
  // "#" and the first bytes of the forms (no units: any "#").
  MarkedUnits headword;
  // Headwords are looked for by the key's own trace instead, a string
  // below, where that is rarer: behind a "#" in its line.
  bool by_trace = false;

  // Full text: raw strings one of which lies in every line that holds the
  // word. One string is looked for by its rarest byte and the bytes behind
  // it (string_units, the mark string_mark bytes into it), several by a
  // pair of bytes (or a byte) of each (pairs, pair_at[i] bytes into
  // strings[i]).
  std::vector<std::string> strings;
  MarkedUnits string_units;
  std::size_t string_mark = 0;
  Evidence pairs;
  std::vector<std::size_t> pair_at;
  // Carriage returns that no line feed follows must be looked for apart.
  bool strays_apart = false;
  // Full text of a word of one two-byte character whose second byte can
  // begin one: a match that begins on that second byte holds none of the
  // word's characters wholly, but the line holds, behind a character whose
  // image ends with the word's first byte, one whose image begins with its
  // second. Those are looked for by the first two raw bytes of each
  // (follow_pairs), and told by the converter.
  bool follows = false;
  BytePairs follow_pairs;
  unsigned char follow_lead = 0;
  unsigned char follow_trail = 0;
  TextConverter* converter = nullptr;
};

// `sample` is raw text like the text to be searched, to pick rare traces by.
void prepare_raw_traces(RawTraces* traces, const Settings& settings, std::string_view word,
                        TextConverter* converter, std::string_view sample);

// The first place in `raw` where a trace begins: a "#" that may begin a
// headword line whose key matches (without full text), or a byte of a trace
// string (with it). raw.size() when there is none; *checked tells up to
// where places were judged (one further on may still begin a trace that
// runs past the end). Only for usable traces.
std::size_t find_raw_trace(const RawTraces& traces, std::string_view raw, bool reaches_end,
                           std::size_t* checked);

// False where the place that find_raw_trace found at view[at] surely holds
// no match: the "#" is not followed by a key that may match, or the trace
// string does not stand around it. True where the view shows too little.
bool raw_trace_holds(const RawTraces& traces, std::string_view view, std::size_t at,
                     bool reaches_end);

// With follows: the first place in `raw` where a character whose image
// begins with follow_lead may begin, and whether view[at] is one, behind a
// character whose image ends with follow_trail (stray carriage returns
// between them); as find_raw_trace and raw_trace_holds are.
std::size_t find_raw_follow(const RawTraces& traces, std::string_view raw, bool reaches_end,
                            std::size_t* checked);
bool raw_follow_holds(const RawTraces& traces, std::string_view view, std::size_t at,
                      bool reaches_end);

// The units whose places (find_marked_unit's) are the places find_raw_trace
// tells, or null where it looks for something else.
const MarkedUnits* raw_traced_units(const RawTraces& traces);

}  // namespace navu
