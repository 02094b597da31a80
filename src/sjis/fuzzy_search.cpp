#include "sjis/fuzzy_search.h"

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

// Lead bytes of the units that normalization changes.
constexpr int kFirstChangedLead = 0x81;
constexpr int kChangedLeads = 3;  // 0x81 to 0x83

// For every byte value v, the raw evidence that a text may normalize to
// bytes holding v: a raw byte v (a unit that holds v and keeps it), a
// one-byte unit that normalizes to v, or a two-byte unit that normalizes to
// something holding v. A text showing none of it cannot.
// Both are indexed by raw bytes and hold the values v they give evidence of.
struct RawEvidence {
  std::array<ByteSet, 256> single;                            // [byte]
  std::array<std::array<ByteSet, 256>, kChangedLeads> pair;  // [lead - 0x81][trail]
};

const RawEvidence& evidence() {
  static const RawEvidence table = [] {
    RawEvidence e{};
    for (int v = 0; v < 256; ++v) e.single[v].set(v);
    auto bytes_of = [](CharUnit unit, auto&& each) {
      if ((unit >> 8) != 0) each(static_cast<unsigned char>(unit >> 8));
      each(static_cast<unsigned char>(unit & 0xFF));
    };
    for (int b = 1; b < 256; ++b) {  // one-byte units, a lone lead byte included
      bytes_of(normalize_unit(static_cast<CharUnit>(b)), [&](unsigned char v) {
        if (v != b) e.single[b].set(v);
      });
    }
    for (int lead = 0x80; lead < 256; ++lead) {
      if (!is_sjis_lead(static_cast<unsigned char>(lead))) continue;
      for (int trail = 1; trail < 256; ++trail) {
        CharUnit unit = static_cast<CharUnit>(lead << 8 | trail);
        bytes_of(normalize_unit(unit), [&](unsigned char v) {
          if (v == lead || v == trail) return;  // the raw byte itself shows it
          int row = lead - kFirstChangedLead;
          if (row >= 0 && row < kChangedLeads) {
            e.pair[row][trail].set(v);
          } else {
            e.single[trail].set(v);  // no such unit today; stay safe if one appears
          }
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

bool add_pairs_for(const RawEvidence& e, unsigned char v, const SampleCounts& counts,
                   navu::Evidence* out, std::size_t* cost) {
  for (int row = 0; row < kChangedLeads; ++row) {
    for (int t = 0; t < 256; ++t) {
      if (!e.pair[row][t].test(v)) continue;
      if (out->pair_count == kMaxEvidence) return false;
      out->pair_first[out->pair_count] = static_cast<unsigned char>(kFirstChangedLead + row);
      out->pair_second[out->pair_count++] = static_cast<unsigned char>(t);
      *cost += counts.pair[row][t];
    }
  }
  return true;
}

// The one-byte units that normalize to exactly v, when v can only be a whole
// normalized unit: v itself, a lower-case letter, the half-width mark for "-".
bool add_units_for(unsigned char v, unsigned char* set, int* count) {
  for (int b = 1; b < 256; ++b) {
    if (normalize_unit(static_cast<CharUnit>(b)) != v) continue;
    if (*count == kMaxEvidence) return false;
    set[(*count)++] = static_cast<unsigned char>(b);
  }
  return true;
}

bool is_mark(unsigned char b) { return b == 0xDE || b == 0xDF; }

// Picks the rarest evidence in the sample that is small enough to be looked
// for many bytes at a time:
// - for two neighbouring bytes of the normalized word that must each be a
//   whole normalized unit (neither a lead byte nor a sound mark, and the byte
//   before them no lead byte), a one-byte unit of the first followed by one
//   of the second, or a two-byte unit giving either;
// - for one byte v of the normalized word, any raw byte or pair that may
//   give v.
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
  std::size_t best_cost = SIZE_MAX;
  auto consider = [&](const navu::Evidence& candidate, std::size_t cost) {
    if (cost < best_cost) {
      best_cost = cost;
      search->evidence = candidate;
      search->has_evidence = true;
    }
  };
  for (std::size_t k = 1; k + 1 < n; ++k) {
    if (is_sjis_lead(w[k - 1]) || is_sjis_lead(w[k]) || is_mark(w[k]) || is_mark(w[k + 1])) continue;
    if (k + 2 < n && is_mark(w[k + 2])) continue;  // w[k + 1] might begin a marked unit
    navu::Evidence candidate;
    std::size_t cost = 0;
    if (!add_units_for(w[k], candidate.firsts, &candidate.first_count)) continue;
    // The second unit: a one-byte unit giving w[k + 1], or one that begins
    // with it (a kanji's lead byte, a byte joined with a mark at the end).
    candidate.seconds[candidate.second_count++] = w[k + 1];
    if (!add_units_for(w[k + 1], candidate.seconds, &candidate.second_count)) continue;
    std::size_t first_total = 0, second_total = 0;
    for (int i = 0; i < candidate.first_count; ++i) first_total += counts.single[candidate.firsts[i]];
    for (int i = 0; i < candidate.second_count; ++i) second_total += counts.single[candidate.seconds[i]];
    // Both bytes must stand together: estimate by the rarer one, halved.
    cost += std::min(first_total, second_total) / 2;
    if (!add_pairs_for(e, w[k], counts, &candidate, &cost)) continue;
    if (!add_pairs_for(e, w[k + 1], counts, &candidate, &cost)) continue;
    consider(candidate, cost);
  }
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char v = w[i];
    navu::Evidence candidate;
    std::size_t cost = 0;
    bool fits = true;
    for (int b = 0; b < 256 && fits; ++b) {
      if (!e.single[b].test(v)) continue;
      if (candidate.single_count == kMaxEvidence) fits = false;
      else candidate.singles[candidate.single_count++] = static_cast<unsigned char>(b);
      cost += counts.single[b];
    }
    if (fits && add_pairs_for(e, v, counts, &candidate, &cost)) consider(candidate, cost);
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
