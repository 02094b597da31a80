// SPDX-License-Identifier: MIT
#include "sjis/fuzzy_search.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

#include "platform/memory.h"
#include "sjis/char_unit.h"
#include "sjis/fuzzy.h"
#include "sjis/normalize.h"

namespace navu {
namespace {

using ByteSet = std::bitset<256>;

constexpr int kChangedLeads = kLastChangedLead - kFirstChangedLead + 1;

// What raw bytes show about the bytes of a text's normalized form. A byte v
// stands in the normalized form only where some unit of the text
// normalizes to bytes that hold v, and by the facts in normalize.h that
// unit is
// - one that normalization keeps: the raw text holds the byte v itself;
// - a one-byte unit b that changes: the raw text holds b;
// - a two-byte unit that changes, whose first byte is 0x81 to 0x83: the raw
//   text holds its two bytes.
// A text that shows none of these cannot normalize to anything holding v.
struct RawEvidence {
  // [b]: the values v that a raw byte b shows (b itself, and the bytes of
  // what b normalizes to).
  std::array<ByteSet, 256> single;
  // [lead - 0x81][trail]: the values v in the normalized form of a changed
  // two-byte unit, less its own two bytes (single[] covers those).
  std::array<std::array<ByteSet, 256>, kChangedLeads> pair;
  // [lead - 0x81][trail]: the first byte of the normalized form of a
  // changed two-byte unit, its own bytes included.
  std::array<std::array<ByteSet, 256>, kChangedLeads> pair_begins;
  // Every byte that the normalized form of some changed unit holds. A byte
  // outside this set stands in a normalized text only where the raw text
  // holds it, in a unit that normalization kept.
  ByteSet produced;
};

void for_bytes_of(CharUnit unit, auto&& each) {
  if ((unit >> 8) != 0) each(static_cast<unsigned char>(unit >> 8));
  each(static_cast<unsigned char>(unit & 0xFF));
}

const RawEvidence& evidence() {
  // Built once, on first use; a function-local static is safe to build
  // from several threads at once.
  static const RawEvidence table = [] {
    RawEvidence e{};
    for (int v = 0; v < 256; ++v) e.single[v].set(v);
    for (int b = 1; b < 256; ++b) {  // one-byte units, a lone lead byte included
      const CharUnit unit = static_cast<CharUnit>(b);
      if (!normalization_may_change(unit) || normalize_unit(unit) == unit) continue;
      for_bytes_of(normalize_unit(unit), [&](unsigned char v) {
        e.single[b].set(v);
        e.produced.set(v);
      });
    }
    for (int row = 0; row < kChangedLeads; ++row) {
      const int lead = kFirstChangedLead + row;
      for (int trail = 1; trail < 256; ++trail) {
        const CharUnit unit = static_cast<CharUnit>(lead << 8 | trail);
        const CharUnit normal = normalize_unit(unit);
        if (normal == unit) continue;
        e.pair_begins[row][trail].set((normal >> 8) != 0 ? normal >> 8 : normal);
        for_bytes_of(normal, [&](unsigned char v) {
          e.produced.set(v);
          if (v != lead && v != trail) e.pair[row][trail].set(v);
        });
      }
    }
    return e;
  }();
  return table;
}

// Counts of bytes and of pairs beginning with a changed lead byte in a
// sample, to tell rare evidence from common.
struct SampleCounts {
  std::size_t single[256] = {};
  std::size_t pair[kChangedLeads][256] = {};
};

// Adds every changed two-byte unit whose entry in `table` holds v.
bool add_pairs_for(const std::array<std::array<ByteSet, 256>, kChangedLeads>& table,
                   unsigned char v, const SampleCounts& counts, Evidence* out,
                   std::size_t* cost) {
  for (int row = 0; row < kChangedLeads; ++row) {
    for (int t = 0; t < 256; ++t) {
      if (!table[row][t].test(v)) continue;
      if (out->pair_count == kMaxEvidence) return false;
      out->pair_first[out->pair_count] = static_cast<unsigned char>(kFirstChangedLead + row);
      out->pair_second[out->pair_count++] = static_cast<unsigned char>(t);
      *cost += counts.pair[row][t];
    }
  }
  return true;
}

// Adds the one-byte units that normalize to exactly v.
bool add_units_for(unsigned char v, unsigned char* set, int* count) {
  for (int b = 1; b < 256; ++b) {
    if (normalize_unit(static_cast<CharUnit>(b)) != v) continue;
    if (*count == kMaxEvidence) return false;
    set[(*count)++] = static_cast<unsigned char>(b);
  }
  return true;
}

bool is_mark(unsigned char b) { return b == 0xDE || b == 0xDF; }

// Picks, of the evidence that a text holding the normalized word must show,
// the rarest in the sample that is small enough to be looked for many bytes
// at a time. Three kinds, each sound by RawEvidence's rule:
// - Two neighbouring bytes a, b of the normalized word that no changed
//   unit produces: they come from kept units, so the raw text holds a
//   followed by b.
// - Two neighbouring bytes w[k], w[k + 1] that must each begin a unit of
//   the normalized text (neither is a sound mark, neither w[k - 1] nor w[k]
//   is a lead byte, so w[k] is a whole one-byte unit and w[k + 1] begins the
//   next): the unit giving w[k] is a one-byte unit or a changed two-byte
//   unit, and the unit giving w[k + 1] is a kept unit beginning with that
//   byte, a one-byte unit, or a changed two-byte unit. So the raw text holds
//   a one-byte unit of w[k] followed by the byte w[k + 1] or a one-byte unit
//   of it, or one of those changed two-byte units anywhere.
//   The same two units as a unit pair: the unit giving w[k] (a one-byte
//   unit of it, or a changed two-byte unit of it) right before the unit
//   giving w[k + 1] (a unit beginning with that byte, a one-byte unit of
//   it, or a changed two-byte unit beginning with it). It holds wherever
//   the kind before does, so it is taken where its units fit.
// - One byte v of the normalized word: any raw byte or pair that shows v.
void choose_evidence(FuzzyWordSearch* search, const RawEvidence& e, std::string_view sample) {
  SampleCounts counts;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(sample.data());
  for (std::size_t i = 0; i < sample.size(); ++i) {
    ++counts.single[p[i]];
    int row = p[i] - kFirstChangedLead;
    if (row >= 0 && row < kChangedLeads && i + 1 < sample.size()) ++counts.pair[row][p[i + 1]];
  }
  const unsigned char* w = reinterpret_cast<const unsigned char*>(search->word);
  const std::size_t n = search->word_size;
  // Evidence from any place of the word will do: a long word is weighed by
  // its first bytes only, so that choosing stays cheap.
  const std::size_t places = std::min<std::size_t>(n, 64);
  std::size_t best_cost = SIZE_MAX;
  auto consider = [&](const Evidence& candidate, std::size_t cost) {
    if (cost < best_cost) {
      best_cost = cost;
      search->evidence = candidate;
      search->has_evidence = true;
    }
  };
  // How often evidence stands in the sample, counted up to the best cost
  // so far.
  auto occurrences = [&](const Evidence& candidate) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < sample.size() && seen < best_cost; ++seen, ++at) {
      at += find_evidence(sample.data() + at, sample.size() - at, candidate);
      if (at >= sample.size()) break;
    }
    return seen;
  };
  for (std::size_t k = 0; k + 1 < n && k < places; ++k) {
    if (e.produced.test(w[k]) || e.produced.test(w[k + 1])) continue;
    Evidence candidate;
    candidate.pair_first[0] = w[k];
    candidate.pair_second[0] = w[k + 1];
    candidate.pair_count = 1;
    consider(candidate, occurrences(candidate));
  }
  for (std::size_t k = 1; k + 1 < n && k < places; ++k) {
    if (is_sjis_lead(w[k - 1]) || is_sjis_lead(w[k]) || is_mark(w[k]) || is_mark(w[k + 1])) continue;
    if (k + 2 < n && is_mark(w[k + 2])) continue;  // w[k + 1] might begin a marked unit
    Evidence candidate;
    std::size_t cost = 0;
    if (!add_units_for(w[k], candidate.firsts, &candidate.first_count)) continue;
    candidate.seconds[candidate.second_count++] = w[k + 1];
    if (!add_units_for(w[k + 1], candidate.seconds, &candidate.second_count)) continue;
    std::size_t first_total = 0, second_total = 0;
    for (int i = 0; i < candidate.first_count; ++i) first_total += counts.single[candidate.firsts[i]];
    for (int i = 0; i < candidate.second_count; ++i) second_total += counts.single[candidate.seconds[i]];
    cost += std::min(first_total, second_total) / 2;
    // The changed two-byte units that give w[k], or that begin with w[k + 1]
    // (also one whose own second byte it is, as つ gives ﾂ).
    const std::size_t pairs_from = static_cast<std::size_t>(candidate.pair_count);
    std::size_t pair_cost = 0;
    if (!add_pairs_for(e.pair_begins, w[k], counts, &candidate, &pair_cost)) continue;
    const std::size_t pairs_of_first = static_cast<std::size_t>(candidate.pair_count);
    if (!add_pairs_for(e.pair_begins, w[k + 1], counts, &candidate, &pair_cost)) continue;
    // As a unit pair: the one-byte units of w[k] and the changed two-byte
    // units of it first, then the units that give w[k + 1] first.
    Evidence units;
    bool fit = true;
    auto add_unit = [&fit](UnitChoice* choice, unsigned char a, bool wide, unsigned char b) {
      if (choice->count == kMaxEvidence) {
        fit = false;
        return;
      }
      choice->first[choice->count] = a;
      choice->wide[choice->count] = wide;
      choice->second[choice->count++] = b;
    };
    for (int i = 0; i < candidate.first_count; ++i) add_unit(&units.unit_first, candidate.firsts[i], false, 0);
    for (std::size_t i = pairs_from; i < pairs_of_first; ++i) {
      add_unit(&units.unit_first, candidate.pair_first[i], true, candidate.pair_second[i]);
    }
    for (int i = 0; i < candidate.second_count; ++i) add_unit(&units.unit_second, candidate.seconds[i], false, 0);
    for (std::size_t i = pairs_of_first; i < static_cast<std::size_t>(candidate.pair_count); ++i) {
      add_unit(&units.unit_second, candidate.pair_first[i], true, candidate.pair_second[i]);
    }
    consider(candidate, cost + pair_cost);
    if (fit) consider(units, occurrences(units));
  }
  for (std::size_t i = 0; i < places; ++i) {
    unsigned char v = w[i];
    Evidence candidate;
    std::size_t cost = 0;
    bool fits = true;
    for (int b = 0; b < 256 && fits; ++b) {
      if (!e.single[b].test(v)) continue;
      if (candidate.single_count == kMaxEvidence) fits = false;
      else candidate.singles[candidate.single_count++] = static_cast<unsigned char>(b);
      cost += counts.single[b];
    }
    if (fits && add_pairs_for(e.pair, v, counts, &candidate, &cost)) consider(candidate, cost);
  }
}

}  // namespace

bool prepare_fuzzy_word_search(FuzzyWordSearch* search, std::string_view word,
                               std::size_t max_line, std::string_view sample) {
  *search = FuzzyWordSearch{};
  search->word = static_cast<char*>(allocate(word.size() + 1));
  search->line_copy = static_cast<char*>(allocate(max_line + 1));
  if (search->word == nullptr || search->line_copy == nullptr) {
    release_fuzzy_word_search(search);
    return false;
  }
  search->line_room = max_line;
  search->word_size = normalize_text(word, search->word);

  const RawEvidence& e = evidence();
  for (int row = 0; row < kChangedLeads; ++row) {
    search->pair_row[kFirstChangedLead + row] = static_cast<unsigned char>(row + 1);
  }
  ByteSet seen;
  int bit = 0;
  for (std::size_t i = 0; i < search->word_size && bit < 64; ++i) {
    unsigned char v = static_cast<unsigned char>(search->word[i]);
    if (seen.test(v)) continue;
    seen.set(v);
    const std::uint64_t mask = std::uint64_t{1} << bit++;
    search->wanted |= mask;
    for (int b = 0; b < 256; ++b) {
      if (e.single[b].test(v)) search->single[b] |= mask;
      for (int row = 0; row < kChangedLeads; ++row) {
        if (e.pair[row][b].test(v)) search->pair[row + 1][b] |= mask;
      }
    }
  }
  choose_evidence(search, e, sample);
  return true;
}

void release_fuzzy_word_search(FuzzyWordSearch* search) {
  release(search->word);
  release(search->line_copy);
  search->word = nullptr;
  search->line_copy = nullptr;
}

bool fuzzy_bytes_may_hold_word(const FuzzyWordSearch* search, std::string_view bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n == 0) return search->wanted == 0;
  std::uint64_t got0 = 0, got1 = 0;
  std::size_t i = 0;
  for (; i + 2 < n; i += 2) {
    got0 |= search->single[p[i]] | search->pair[search->pair_row[p[i]]][p[i + 1]];
    got1 |= search->single[p[i + 1]] | search->pair[search->pair_row[p[i + 1]]][p[i + 2]];
  }
  for (; i + 1 < n; ++i) {
    got0 |= search->single[p[i]] | search->pair[search->pair_row[p[i]]][p[i + 1]];
  }
  got0 |= search->single[p[n - 1]];
  return ((got0 | got1) & search->wanted) == search->wanted;
}

bool fuzzy_search_line(const FuzzyWordSearch* search, std::string_view line) {
  if (!fuzzy_bytes_may_hold_word(search, line)) return false;
  const std::size_t n = line.size();
  // Lines longer than the prepared room (never a line piece) get a copy of
  // their own; without memory for it the line does not hold the word.
  char* copy = search->line_copy;
  char* own = nullptr;
  if (n > search->line_room) {
    own = static_cast<char*>(allocate(n + 1));
    if (own == nullptr) return false;
    copy = own;
  }
  std::size_t size = normalize_text(line, copy);
  bool found = contains_bytes(std::string_view(copy, size),
                              std::string_view(search->word, search->word_size));
  release(own);
  return found;
}

}  // namespace navu
