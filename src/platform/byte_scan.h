// SPDX-License-Identifier: MIT
// Fast scans over bytes, 32 at a time in vector registers where the
// processor has them: finding the first place where given bytes stand.
#pragma once

#include <cstddef>
#include <cstdint>

namespace navu {

// The instruction sets the scans are compiled for, narrowest first.
enum class VectorSet { kBaseline, kAvx2, kAvx512 };

// Tests: the scans use the widest set the processor has up to `widest`
// (by default every set), so that each form can be checked.
void limit_vectors(VectorSet widest);

// The first i < count at which bytes[i + offset_a] == a and
// bytes[i + offset_b] == b; `count` if there is none. The caller makes sure
// that those bytes can be read for every i < count.
std::size_t find_byte_pair(const char* bytes, std::size_t count, std::size_t offset_a,
                           unsigned char a, std::size_t offset_b, unsigned char b);

constexpr int kMaxEvidence = 12;

// Up to kMaxEvidence units of one or two bytes.
struct UnitChoice {
  int count = 0;
  unsigned char first[kMaxEvidence] = {};
  unsigned char second[kMaxEvidence] = {};
  bool wide[kMaxEvidence] = {};  // the unit has its second byte
};

// What find_evidence looks for: single bytes; pairs of adjacent bytes; a
// byte of one set followed by a byte of another; and a unit of one choice
// followed by a unit of another.
struct Evidence {
  int single_count = 0;
  unsigned char singles[kMaxEvidence] = {};
  int pair_count = 0;
  unsigned char pair_first[kMaxEvidence] = {};
  unsigned char pair_second[kMaxEvidence] = {};
  int first_count = 0;  // no sets when 0
  unsigned char firsts[kMaxEvidence] = {};
  int second_count = 0;
  unsigned char seconds[kMaxEvidence] = {};
  UnitChoice unit_first;  // no units when unit_first.count is 0
  UnitChoice unit_second;
};

// The first i < size at which bytes[i] is one of the singles, or bytes[i]
// and bytes[i + 1] (with i + 1 < size) are one of the pairs or a first
// followed by a second, or a unit of unit_first begins at bytes[i] and a
// unit of unit_second right behind it, both within `size`; `size` if none.
std::size_t find_evidence(const char* bytes, std::size_t size, const Evidence& evidence);

// What find_marked_unit looks for: a mark byte followed by one of up to
// kMaxEvidence units of one or two bytes, and then, when there are any, by
// one of the next units.
struct MarkedUnits {
  unsigned char mark = 0;
  UnitChoice units;
  UnitChoice next;  // none: only the first unit counts
  // A carriage return not followed by a line feed among the four bytes
  // behind the mark counts too (dropped, it may hide the units), where the
  // bytes right behind the mark are a carriage return, a unit of one byte,
  // or the first byte of a unit of two followed by its second byte or a
  // carriage return: behind any other, the text begins with no unit.
  bool stray_returns = false;
  // A byte other than the mark that is found wherever it stands, units or
  // not (none when negative): one look finds the first place of the units
  // and the first of that byte, whichever comes first.
  int stop = -1;
  // How the scan goes, not what it finds: true where the mark and a unit's
  // first byte stand together often (every kilobyte or so). The scan then
  // compares a chunk at a time, so that where they stand decides no
  // branch; where they are rare, that costs more than it saves.
  bool common = false;
  // How a common trace's scan goes: true where the mark itself stands not
  // much more often than with a unit's first byte behind it (every
  // headword begins with the unit, say). The first compare then looks for
  // the mark alone, which costs less than telling those places apart.
  bool marks_alone = false;
};

// The first i < size at which bytes[i] is the mark and the bytes behind it,
// within `size`, begin with one of the units (and then one of the next
// units), or hold a stray carriage return as said, or at which bytes[i] is
// the stop byte; `size` if none. The mark and the byte behind it are
// compared together, so the units are looked at only where both fit.
std::size_t find_marked_unit(const char* bytes, std::size_t size, const MarkedUnits& units);

// The first carriage return in the bytes that is not followed by a line
// feed (one in the last byte counts as such), or `size` if there is none.
std::size_t find_stray_carriage_return(const char* bytes, std::size_t size);

// The first of the bytes that is `mark`, or `size` if none; *stray tells
// whether a carriage return not followed by a line feed (one in the last
// byte counts as such) stands before it.
std::size_t find_mark_and_stray_return(const char* bytes, std::size_t size, unsigned char mark,
                                       bool* stray);

// How many of the bytes are `c`.
std::size_t count_bytes(const char* bytes, std::size_t size, unsigned char c);

// Walks line pieces over the bytes before the first line feed (*feed
// receives its place, or SIZE_MAX when there is none; `size` below means
// that place then), from a piece start at bytes[0]: a piece ends behind
// every `step`-th byte that is no carriage return. Returns the start of the
// last piece that begins at or before `size`. With `mark` (a byte value
// other than a line feed; -1 for none), *marked receives the start of the
// last piece whose first byte that is no carriage return, lying before
// `size`, is the mark, or SIZE_MAX; *empty receives the place of the first
// such byte of a piece that is a NUL (an empty text), or SIZE_MAX.
std::size_t walk_pieces(const char* bytes, std::size_t size, std::size_t step, int mark,
                        std::size_t* marked, std::size_t* empty, std::size_t* feed);

// The length of the shortest start of the bytes that ends with a line feed
// or holds `count` bytes other than carriage returns (a line feed counts as
// one of them): where a line piece of at most `count` bytes ends. 0 when the
// bytes end first.
std::size_t find_piece_end(const char* bytes, std::size_t size, std::size_t count);

// A set of ordered pairs of bytes.
struct BytePairs {
  std::uint64_t bits[256][4] = {};
  bool first[256] = {};  // the byte begins some pair
  // The first and second bytes as tables for a vector look-up of 16 entries
  // by a byte's low four bits: entry l of *_low has bit h set when the byte
  // h * 16 + l (h < 8) is one, entry l of *_high when (h + 8) * 16 + l is.
  unsigned char first_low[16] = {}, first_high[16] = {};
  unsigned char second_low[16] = {}, second_high[16] = {};

  bool empty = true;

  void add(unsigned char a, unsigned char b) {
    bits[a][b >> 6] |= std::uint64_t{1} << (b & 63);
    first[a] = true;
    empty = false;
    note(a, first_low, first_high);
    note(b, second_low, second_high);
  }
  bool has(unsigned char a, unsigned char b) const { return (bits[a][b >> 6] >> (b & 63)) & 1; }

 private:
  static void note(unsigned char byte, unsigned char* low, unsigned char* high) {
    unsigned char* table = byte < 0x80 ? low : high;
    table[byte & 15] = static_cast<unsigned char>(table[byte & 15] | 1u << ((byte >> 4) & 7));
  }
};

// The first i with i + 1 < size at which bytes[i] and bytes[i + 1] are a
// pair of the set; `size` if there is none.
std::size_t find_pair_in_set(const char* bytes, std::size_t size, const BytePairs& pairs);

// Where dropping carriage returns makes bytes neighbours that were not: the
// first byte followed by a run of carriage returns, not followed by a line
// feed, that forms a pair of the set with the byte behind the run. Returns
// that byte's index, or `size` when there is none. *checked tells how far
// the bytes were judged: none in [0, *checked) is such a byte, and each
// from *checked on is not yet known to be none. A byte is judged only when
// the byte behind its run is shown (or `reaches_end`): a run that reaches
// the end behind a byte that begins a pair, or such a byte last, stops it.
std::size_t find_joining_carriage_returns(const char* bytes, std::size_t size, bool reaches_end,
                                          const BytePairs& pairs, std::size_t* checked);

}  // namespace navu
