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
struct Evidence {
  std::array<ByteSet, 256> single;                            // [byte]
  std::array<std::array<ByteSet, 256>, kChangedLeads> pair;  // [lead - 0x81][trail]
};

const Evidence& evidence() {
  static const Evidence table = [] {
    Evidence e{};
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

bool contains_bytes(std::string_view haystack, std::string_view needle) {
  if (haystack.empty()) return false;
  if (needle.empty()) return true;
  return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace

bool prepare_fuzzy_word_search(FuzzyWordSearch* search, std::string_view word,
                               std::size_t max_line) {
  *search = FuzzyWordSearch{};
  search->word = static_cast<char*>(allocate(word.size() + 1));
  search->line_copy = static_cast<char*>(allocate(max_line + 1));
  if (search->word == nullptr || search->line_copy == nullptr) {
    release_fuzzy_word_search(search);
    return false;
  }
  search->line_room = max_line;
  search->word_size = normalize_text(word, search->word);

  const Evidence& e = evidence();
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
