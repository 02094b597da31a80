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

// For every byte value v: the raw bytes that show that a text may normalize
// to something holding v. That is v itself (a unit holding v and left as
// it is, or one that keeps v), and, for each unit that normalizes to bytes
// holding v without holding v itself, one of that unit's bytes. A text
// none of whose bytes is in the set cannot normalize to anything holding v.
const std::array<ByteSet, 256>& raw_bytes_for() {
  static const std::array<ByteSet, 256> table = [] {
    std::array<ByteSet, 256> sets{};
    for (int v = 0; v < 256; ++v) sets[v].set(v);
    auto note = [&sets](CharUnit unit, unsigned char witness) {
      CharUnit normal = normalize_unit(unit);
      unsigned char high = static_cast<unsigned char>(unit >> 8);
      unsigned char low = static_cast<unsigned char>(unit & 0xFF);
      auto add = [&](unsigned char v) {
        bool raw_holds_v = low == v || (high != 0 && high == v);
        if (!raw_holds_v) sets[v].set(witness);
      };
      if ((normal >> 8) != 0) add(static_cast<unsigned char>(normal >> 8));
      add(static_cast<unsigned char>(normal & 0xFF));
    };
    // One-byte units (a lead byte alone at the end of a text included).
    for (int b = 1; b < 256; ++b) note(static_cast<CharUnit>(b), static_cast<unsigned char>(b));
    // Two-byte units after a lead byte; units joined with a sound mark are
    // left unchanged and so hold their own bytes.
    for (int lead = 0x81; lead < 256; ++lead) {
      if (!is_sjis_lead(static_cast<unsigned char>(lead))) continue;
      for (int trail = 1; trail < 256; ++trail) {
        note(static_cast<CharUnit>(lead << 8 | trail), static_cast<unsigned char>(trail));
      }
    }
    return sets;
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

  const std::array<ByteSet, 256>& sets = raw_bytes_for();
  ByteSet seen;
  int bit = 0;
  for (std::size_t i = 0; i < search->word_size && bit < 64; ++i) {
    unsigned char v = static_cast<unsigned char>(search->word[i]);
    if (seen.test(v)) continue;
    seen.set(v);
    for (int b = 0; b < 256; ++b) {
      if (sets[v].test(b)) search->stands_for[b] |= std::uint64_t{1} << bit;
    }
    search->wanted |= std::uint64_t{1} << bit;
    ++bit;
  }
  return true;
}

void release_fuzzy_word_search(FuzzyWordSearch* search) {
  release(search->word);
  release(search->line_copy);
  search->word = nullptr;
  search->line_copy = nullptr;
}

bool fuzzy_search_line(const FuzzyWordSearch* search, std::string_view line) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::uint64_t got0 = 0, got1 = 0, got2 = 0, got3 = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    got0 |= search->stands_for[p[i]];
    got1 |= search->stands_for[p[i + 1]];
    got2 |= search->stands_for[p[i + 2]];
    got3 |= search->stands_for[p[i + 3]];
  }
  for (; i < n; ++i) got0 |= search->stands_for[p[i]];
  if (((got0 | got1 | got2 | got3) & search->wanted) != search->wanted) return false;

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
